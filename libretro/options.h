#pragma once
// The core's options as a front end lists them: the view, the QUELBAR+
// panels, and one option per setting of the switch table.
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

struct Option {
    std::string Key;         // "quelbar_lives"
    std::string Definition;  // "Lives; 3|4|5|6": the description, then the values, the default first
    std::int64_t Field = -1; // index into the switch table's fields; -1 for the view and the panels
};

// Every option, built once from the switch table and never changed.
const std::vector<Option>& Options();

// The options as the front end takes them: ended by a null key. Points into Options().
std::span<const retro_variable> Variables();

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
