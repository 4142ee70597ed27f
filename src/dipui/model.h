#pragma once
// Switch banks described as data: which bits form which setting, what each
// pattern means, which physical switch drives which bit, and the factory
// values. The live bytes stay in the board; this is constant description.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dipui {

// One value of a setting.
struct Setting {
    std::uint8_t Value = 0;  // the pattern in place, already masked, not shifted down
    std::string Name;        // what the value means
    bool Warn = false;       // drawn in the warning colour while it is the current one
};

// One setting: a group of bits of one bank.
struct Field {
    std::int64_t Bank = 0;          // index into Spec::Banks
    std::uint8_t Mask = 0;          // bits of the bank byte that the setting occupies
    std::string Name;
    std::vector<Setting> Settings;  // in cycling order; never empty
    std::string Other;              // shown when no setting matches; may be empty

    // Name of the first setting matching v & Mask, else Other if it is not
    // empty, else "?". The view points into this field (or a literal).
    std::string_view Describe(std::uint8_t v) const;
    // True when the first setting matching v & Mask has Warn set.
    bool warn(std::uint8_t v) const;
};

// One bank of eight switches held in one byte. A 0 bit means its switch is ON.
struct Bank {
    std::string Name;  // "SW1"
    std::string Port;  // register carrying the byte, "DSW0"
    std::uint8_t Default = 0;
    // By bit number: the physical switch (1..8) driving that bit, 0 for none.
    std::array<std::int64_t, 8> Switch{};

    // Bit number driven by switch n (lowest bit first), or -1 when none is.
    std::int64_t bitFor(std::int64_t n) const;
};

// One machine's DIP description.
struct Spec {
    std::string Title;
    std::vector<Bank> Banks;    // display order; a bank is addressed by its index
    std::vector<Field> Fields;  // display order
    std::vector<std::string> Notes;

    // A fresh list of every bank's Default, in bank order.
    std::vector<std::uint8_t> Defaults() const;
};

// This machine's switch table, built on first use and never modified.
const Spec& MachineSpec();

}  // namespace dipui
