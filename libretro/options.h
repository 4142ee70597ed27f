#pragma once
// The core's options as a front end lists them: the view and the QUELBAR+
// panels ("Video"), and one option per setting of the switch table
// ("Machine"), for front ends of every options version.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cabinet/view.h"
#include "retro.h"

namespace libretro {

inline constexpr const char* ViewKey = "quelbar_view";
inline constexpr const char* PanelsKey = "quelbar_panels";

inline constexpr const char* VideoCategory = "video";
inline constexpr const char* MachineCategory = "machine";

struct Value {
    std::string Name;   // what the front end stores: "3", "1 COIN 1 CREDIT"
    std::string Label;  // what its menu shows
};

struct Option {
    std::string Key;          // "quelbar_lives"
    std::string Desc;         // "Lives", within its category
    std::string Flat;         // "Lives (at the next reset)", in a list without categories
    std::string Info;         // a sentence for the menu's help
    const char* Category;     // VideoCategory or MachineCategory
    std::vector<Value> Values;  // the default first
    std::string Definition;   // "Lives (at the next reset); 3|4|5|6": the oldest front ends' form
    std::int64_t Field = -1;  // index into the switch table's fields; -1 for the view and the panels
};

// Every option, built once from the switch table and never changed.
const std::vector<Option>& Options();

// The options as each generation of front end takes them, built once; the
// front end may keep the pointers. Variables: ended by a null key.
std::span<const retro_variable> Variables();
// Version 1: ended by a null key.
const retro_core_option_definition* DefinitionsV1();
// Version 2: the categories "Video" and "Machine", and the definitions.
const retro_core_options_v2* OptionsV2();

// What the front end answered for the options, as the cabinet uses it.
struct Choice {
    std::optional<cabinet::View> View;
    std::optional<bool> Plus;
    std::uint8_t Mask = 0;             // switch bits the answers set
    std::uint8_t Bits = 0;             // their values, within Mask
};

// The answer for one option folded into c; null or unknown values are ignored.
void Take(Choice& c, const Option& o, const char* value);

// The switch bits of every setting whose answer in a is new against b: the
// settings the player changed in the front end's menu since b.
std::uint8_t ChangedSwitches(const Choice& a, const Choice& b);

// Reads the current value of every option through get(key), which returns
// the value or null.
template <typename Get>
Choice Read(Get get) {
    Choice c;
    for (const Option& o : Options()) Take(c, o, get(o.Key.c_str()));
    return c;
}

}  // namespace libretro
