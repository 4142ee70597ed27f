#include "dipui/model.h"

#include "board/io.h"

namespace dipui {

namespace {

// First setting whose pattern equals the masked byte, or nullptr.
const Setting* match(const Field& f, std::uint8_t v) {
    const std::uint8_t bits = v & f.Mask;
    for (const Setting& s : f.Settings) {
        if (s.Value == bits) {
            return &s;
        }
    }
    return nullptr;
}

}  // namespace

std::string_view Field::Describe(std::uint8_t v) const {
    if (const Setting* s = match(*this, v)) {
        return s->Name;
    }
    if (!Other.empty()) {
        return Other;
    }
    return "?";
}

bool Field::warn(std::uint8_t v) const {
    const Setting* s = match(*this, v);
    return s != nullptr && s->Warn;
}

std::int64_t Bank::bitFor(std::int64_t n) const {
    for (std::int64_t k = 0; k < 8; ++k) {
        if (Switch[static_cast<std::size_t>(k)] == n) {
            return k;
        }
    }
    return -1;
}

std::vector<std::uint8_t> Spec::Defaults() const {
    std::vector<std::uint8_t> out;
    out.reserve(Banks.size());
    for (const Bank& b : Banks) {
        out.push_back(b.Default);
    }
    return out;
}

const Spec& MachineSpec() {
    // Bit 7 of the switch port carries the vertical blank (board::SwitchVBlank)
    // instead, so no switch drives it; bits 5 and 6 have switches but the game
    // gives them no meaning.
    static const Spec spec{
        "QUELBAR DIP SWITCHES",
        {
            {"SW1", "DSW0", board::SwitchesDefault, {1, 2, 3, 4, 5, 6, 7, 0}},
        },
        {
            {0, board::SwitchLives, "LIVES", {{0x00, "3"}, {0x01, "4"}, {0x02, "5"}, {0x03, "6"}}, ""},
            {0,
             board::SwitchBonus,
             "BONUS LIFE",
             {{0x00, "3K 30K"}, {0x04, "4K 40K"}, {0x08, "5K 50K"}, {0x0C, "6K 60K"}},
             ""},
            {0,
             board::SwitchCoinage,
             "COINAGE",
             {{0x00, "1 COIN 1 CREDIT"}, {board::SwitchCoinage, "2 COINS 1 CREDIT"}},
             ""},
        },
        {
            "SETTINGS AS THE GAME READS THEM. SAVED WITH YOUR SETTINGS.",
            "F3 OR RIGHT STICK CLICK RESETS ANY TIME.",
        },
    };
    return spec;
}

}  // namespace dipui
