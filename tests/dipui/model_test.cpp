// The switch model: how bank bytes read as settings, which bit each switch
// drives, the factory values and the switch labels of the fields.
#include <gtest/gtest.h>

#include <string_view>

#include "dipui/dipui.h"

namespace {

const dipui::Spec& machine = dipui::MachineSpec();

struct describeCase {
    const char* Name;
    std::size_t Field;
    std::uint8_t V;
    std::string_view Want;
};

// Each field sees just its masked bits. The bonus life bits are 0x0C, so 0xFB reads as 0x08, and
// coinage is 0x10, set in 0x7F and clear in 0x60.
constexpr describeCase describeCases[] = {
    {"default byte, lives", 0, 0x60, "3"},
    {"all lives bits set", 0, 0x63, "6"},
    {"default byte, bonus life", 1, 0x60, "3K 30K"},
    {"bonus life bits 0x08 among others", 1, 0xFB, "5K 50K"},
    {"default byte, coinage", 2, 0x60, "1 COIN 1 CREDIT"},
    {"coinage ignores the other bits", 2, 0x7F, "2 COINS 1 CREDIT"},
};

TEST(Describe, MachineFields) {
    for (const describeCase& c : describeCases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(machine.Fields[c.Field].Describe(c.V), c.Want);
    }
}

TEST(Describe, UnlistedPatternFallsBackToOtherThenQuestionMark) {
    // The mask is 0x03, so 0xFC reads as 0, which no setting lists, 0xFE as 2 and 0xFD as 1. Only
    // the setting for 2 carries the warning flag.
    dipui::Field f{0, 0x03, "TEST", {{0x01, "ONE"}, {0x02, "TWO", true}}, ""};
    EXPECT_EQ(f.Describe(0x00), "?");
    EXPECT_FALSE(f.warn(0x00));
    f.Other = "UNKNOWN";
    EXPECT_EQ(f.Describe(0xFC), "UNKNOWN");
    EXPECT_EQ(f.Describe(0xFE), "TWO");
    EXPECT_TRUE(f.warn(0xFE));
    EXPECT_FALSE(f.warn(0xFD));
}

TEST(Describe, FirstMatchingSettingWins) {
    const dipui::Field f{0, 0x01, "TEST", {{0x01, "FIRST"}, {0x01, "SECOND", true}}, ""};
    EXPECT_EQ(f.Describe(0x01), "FIRST");
    EXPECT_FALSE(f.warn(0x01));  // the warning belongs to a setting that never shows
}

TEST(BitFor, MachineBank) {
    struct bitCase {
        std::int64_t Switch, Want;
    };
    // Bit 7 of this bank has no switch, so 8 gives -1 just like the impossible numbers 9 and -1.
    constexpr bitCase cases[] = {{1, 0}, {5, 4}, {7, 6}, {8, -1}, {9, -1}, {-1, -1}};
    for (const bitCase& c : cases) {
        SCOPED_TRACE(c.Switch);
        EXPECT_EQ(machine.Banks[0].bitFor(c.Switch), c.Want);
    }
}

TEST(BitFor, FirstBitWins) {
    // Entry i of the list names the switch that drives bit i. Switch 3 stands at bits 1 and 2, and
    // the lower one is the answer.
    const dipui::Bank b{"SW", "P", 0, {0, 3, 3, 0, 0, 0, 0, 0}};
    EXPECT_EQ(b.bitFor(3), 1);
}

TEST(Defaults, AreAFreshList) {
    std::vector<std::uint8_t> d = machine.Defaults();
    ASSERT_EQ(d, std::vector<std::uint8_t>{0x60});
    // Changing the returned list must not reach the shared spec, or later factory resets would
    // write the changed byte.
    d[0] = 0;
    EXPECT_EQ(machine.Banks[0].Default, 0x60);
    EXPECT_EQ(machine.Defaults(), std::vector<std::uint8_t>{0x60});
}

TEST(SwitchRange, Labels) {
    dipui::Spec spec{"T", {{"SW1", "DSW0", 0x00, {1, 2, 3, 4, 5, 6, 7, 0}}}, {}, {}};
    struct rangeCase {
        const char* Name;
        std::uint8_t Mask;
        const char* Want;
    };
    // A label is built from the lowest and highest switch of the mask. 0x0E is bits 1 to 3, hence
    // switches 2..4; 0x41 is bits 0 and 6 and reads 1..7 although the five switches between do not
    // belong to the field.
    constexpr rangeCase cases[] = {
        {"one switch", 0x10, "SW1-5"},
        {"two neighbours", 0x03, "SW1-1,2"},
        {"three switches", 0x0E, "SW1-2..4"},
        {"spread bits span their extremes", 0x41, "SW1-1..7"},
    };
    for (const rangeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The field is replaced before the screen is built, so every case gets a screen made from
        // its own mask.
        spec.Fields = {{0, c.Mask, "F", {{0, "X"}}, ""}};
        const dipui::Screen s = dipui::New(
            spec, [](std::int64_t) { return std::uint8_t{0}; }, [](std::int64_t, std::uint8_t) {});
        EXPECT_EQ(s.switchRange(spec.Fields[0]), c.Want);
    }

    const dipui::Screen s = dipui::New(
        machine, [](std::int64_t) { return std::uint8_t{0x60}; }, [](std::int64_t, std::uint8_t) {});
    EXPECT_EQ(s.switchRange(machine.Fields[0]), "SW1-1,2");
    EXPECT_EQ(s.switchRange(machine.Fields[1]), "SW1-3,4");
    EXPECT_EQ(s.switchRange(machine.Fields[2]), "SW1-5");
}

}  // namespace
