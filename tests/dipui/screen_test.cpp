// The DIP screen seen through its callbacks: what each click, key step and
// button writes, reports and says, and in which order; then the drawn screen
// and the landscape button checked at landmark pixels.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dipui/dipui.h"
#include "support/file_bytes.h"

namespace {

const dipui::Spec& machine = dipui::MachineSpec();

std::string hex(std::uint8_t v) {
    // Two digits and the terminating zero need 3 bytes, so a byte value cannot be cut short here.
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>(v));
    return buf;
}

// A stand-in for the cabinet: bank bytes in a vector, and every callback
// appended to a log so that order and counts can be compared whole.
struct rig {
    // Banks is declared before S and filled first, so the bytes are in place when the constructor
    // body builds the screen.
    std::vector<std::uint8_t> Banks;
    std::vector<std::string> Log;
    dipui::Screen S;

    // With optional false the reset, change and message callbacks stay empty, and just the two
    // that read and write bank bytes are set.
    rig(const dipui::Spec& spec, std::vector<std::uint8_t> banks, bool optional = true) : Banks(std::move(banks)) {
        S = dipui::New(
            spec, [this](std::int64_t i) { return Banks.at(static_cast<std::size_t>(i)); },
            [this](std::int64_t i, std::uint8_t v) {
                // The entry is logged before the byte is stored. A bank number out of range makes
                // at() throw, so a wrong index fails the test.
                Log.push_back("set " + std::to_string(i) + " " + hex(v));
                Banks.at(static_cast<std::size_t>(i)) = v;
            });
        if (optional) {
            // Pending is asked inside the callback, so the log shows whether Boot had already been
            // taken over at that moment.
            S.OnReset = [this] { Log.push_back(std::string("reset, pending ") + (S.Pending() ? "yes" : "no")); };
            S.Changed = [this] { Log.push_back("changed"); };
            S.Say = [this](std::string_view text) {
                Log.push_back("say " + std::string(text) + ", pending " + (S.Pending() ? "yes" : "no"));
            };
        }
    }
    // The callbacks hold this rig's address, so a copy would write into the banks and log of the
    // original.
    rig(const rig&) = delete;
    rig& operator=(const rig&) = delete;
};

using strings = std::vector<std::string>;

// Hit numbers for the machine's table.
constexpr std::int64_t switch1 = 0, switch7 = 6, livesRow = 7, bonusRow = 8, coinageRow = 9, resetHit = 10,
                       defaultsHit = 11, closeHit = 12;

TEST(Hits, MachineTableOrder) {
    rig r(machine, {0x60});
    const std::span<const dipui::Hit> hits = r.S.Hits();
    // The 13 hits are 7 switches, 3 rows and 3 buttons. Switch 8 drives no bit and gets no hit, so
    // the rows start at index 7.
    ASSERT_EQ(hits.size(), 13u);
    for (std::int64_t i = 0; i <= switch7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(hits[static_cast<std::size_t>(i)].Kind, dipui::HitSwitch);
        EXPECT_EQ(hits[static_cast<std::size_t>(i)].Bit, i);  // switch n drives bit n-1; bit 7 has none
    }
    EXPECT_EQ(hits[livesRow].Kind, dipui::HitRow);
    EXPECT_EQ(hits[coinageRow].FieldIndex, 2);
    EXPECT_EQ(hits[resetHit].Kind, dipui::HitReset);
    EXPECT_EQ(hits[defaultsHit].Kind, dipui::HitDefaults);
    EXPECT_EQ(hits[closeHit].Kind, dipui::HitClose);
}

struct atCase {
    const char* Name;
    std::int64_t X, Y, Want;
};

constexpr atCase atCases[] = {
    {"switch 1, left edge", 14, 38, switch1},
    {"switch 1, right edge", 30, 77, switch1},
    {"switch 2 starts right after", 31, 38, 1},
    {"switch 7, right edge", 102, 50, switch7},
    {"switch 8 has no hit", 103, 50, -1},
    {"left of switch 1", 13, 50, -1},
    {"below the switches", 20, 78, -1},
    {"lives row, top left", 136, 34, livesRow},
    {"lives row, bottom right", 371, 46, livesRow},
    {"gap between rows, first line", 136, 47, -1},
    {"gap between rows, second line", 200, 48, -1},
    {"bonus life row", 200, 49, bonusRow},
    {"right of the rows", 372, 64, -1},
    {"coinage row, bottom", 300, 76, coinageRow},
    {"reset button", 125, 181, resetHit},
    {"between reset and defaults", 20, 185, -1},
    {"defaults button", 14, 188, defaultsHit},
    {"gap between defaults and close", 70, 190, -1},
    {"close button", 125, 201, closeHit},
    {"below close", 100, 202, -1},
    {"outside the image", -1, -1, -1},
};

TEST(Hits, At) {
    rig r(machine, {0x60});
    for (const atCase& c : atCases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(r.S.At(c.X, c.Y), c.Want);
    }
}

struct clickCase {
    const char* Name;
    std::uint8_t Start;
    std::int64_t X, Y;
    std::uint8_t Want;
};

// A set bit means the switch is off, so turning switch 1 off adds 0x01 and turning switch 7 on
// removes 0x40. A row click replaces the field's masked bits with the next setting and wraps after
// the last: 0xFF with bonus life bits 0x0C becomes 0xF3.
constexpr clickCase clickCases[] = {
    {"switch 1 turns off", 0x60, 20, 50, 0x61},
    {"switch 7 turns on", 0x60, 95, 50, 0x20},
    {"lives 3 steps to 4", 0x60, 140, 40, 0x61},
    {"lives 6 wraps to 3", 0x63, 140, 40, 0x60},
    {"coinage steps to 2 coins", 0x60, 140, 70, 0x70},
    {"bonus life 0x08 steps to 0x0C, other bits kept", 0xFB, 140, 55, 0xFF},
    {"bonus life 0x0C wraps to 0x00, other bits kept", 0xFF, 140, 55, 0xF3},
};

TEST(ClickAt, SwitchesAndRows) {
    for (const clickCase& c : clickCases) {
        SCOPED_TRACE(c.Name);
        rig r(machine, {c.Start});
        EXPECT_TRUE(r.S.ClickAt(c.X, c.Y));
        // Comparing the whole log proves one write followed by one report, with no message.
        EXPECT_EQ(r.Log, (strings{"set 0 " + hex(c.Want), "changed"}));
        // A click also moves the focus to what was hit, so keyboard steps continue from there.
        EXPECT_EQ(r.S.Focus, r.S.At(c.X, c.Y));
        EXPECT_EQ(r.S.Boot, std::vector<std::uint8_t>{c.Start});  // the game has not read it yet
    }
}

TEST(ClickAt, MissesLeaveEverythingAlone) {
    constexpr struct {
        const char* Name;
        std::int64_t X, Y;
    } misses[] = {{"gap between rows", 140, 47}, {"switch 8", 110, 50}, {"empty corner", 380, 210}};
    for (const auto& c : misses) {
        SCOPED_TRACE(c.Name);
        rig r(machine, {0x60});
        // A focus that no click in this test could set shows that a miss leaves it alone.
        r.S.Focus = 4;
        EXPECT_FALSE(r.S.ClickAt(c.X, c.Y));
        EXPECT_EQ(r.S.Focus, 4);
        EXPECT_TRUE(r.Log.empty());
    }
}

TEST(Click, RowWithUnlistedPatternStartsAtFirstSetting) {
    const dipui::Spec spec{"T", {{"SW1", "DSW0", 0x00, {1, 2, 3, 4, 5, 6, 7, 8}}},
                           {{0, 0x03, "F", {{0x01, "ONE"}, {0x02, "TWO"}}, ""}}, {}};
    rig r(spec, {0xF0});
    // The hit is made by hand with an empty box, since Click acts on the kind and the indexes and
    // not on a position. The field's bits in 0xF0 are 0, which matches neither setting, so the
    // step goes to the first, 0x01, and the upper bits stay.
    r.S.Click({{}, dipui::HitRow, 0, 0, 0});
    EXPECT_EQ(r.Banks[0], 0xF1);
}

// Two banks, so that the factory reset is seen to write every bank before it
// reports the change once.
const dipui::Spec twoBanks{"T",
                           {{"SW1", "DSW0", 0x60, {1, 2, 3, 4, 5, 6, 7, 8}},
                            {"SW2", "DSW1", 0x0F, {1, 2, 3, 4, 5, 6, 7, 8}}},
                           {{1, 0x01, "F", {{0x00, "OFF"}, {0x01, "ON"}}, ""}},
                           {}};

TEST(Click, DefaultsWritesAllBanksThenReportsOnce) {
    rig r(twoBanks, {0x7F, 0xFF});
    r.S.Click({{}, dipui::HitDefaults});
    // The message comes last and still finds a change pending: the banks hold factory values, but
    // Boot keeps the bytes the game last read.
    EXPECT_EQ(r.Log, (strings{"set 0 60", "set 1 0F", "changed", "say FACTORY SETTINGS, pending yes"}));
    EXPECT_EQ(r.S.Boot, (std::vector<std::uint8_t>{0x7F, 0xFF}));
    EXPECT_TRUE(r.S.AtDefaults());
}

TEST(Click, ResetTakesBootAfterTheMachineReset) {
    rig r(machine, {0x60});
    // Writing the vector directly skips the callbacks, so Pending must compare the current bytes
    // with Boot and cannot rely on having seen a click.
    r.Banks[0] = 0x7F;  // changed behind the game's back
    EXPECT_TRUE(r.S.Pending());
    r.S.Click({{}, dipui::HitReset});
    // The order matters: the reset callback runs while Boot is still old, then Boot takes the
    // current bytes, and the message follows when nothing is pending any more.
    EXPECT_EQ(r.Log, (strings{"reset, pending yes", "say MACHINE RESET, pending no"}));
    EXPECT_EQ(r.S.Boot, std::vector<std::uint8_t>{0x7F});
    // AtDefaults looks at the bank bytes against the factory values, so a reset does not make 0x7F
    // count as factory.
    EXPECT_FALSE(r.S.AtDefaults());
}

TEST(Click, CloseAndUnknownKind) {
    rig r(machine, {0x60});
    r.S.Open = true;
    // A kind that Click does not know changes nothing and calls nothing.
    r.S.Click({{}, 99});
    EXPECT_TRUE(r.S.Open);
    r.S.Click({{}, dipui::HitClose});
    EXPECT_FALSE(r.S.Open);
    EXPECT_TRUE(r.Log.empty());
}

TEST(Click, MissingCallbacksAreSkipped) {
    rig r(twoBanks, {0x60, 0x0F}, false);
    // The first hit is switch 1 of the first bank, which turns 0x60 into 0x61 and gives the
    // factory reset something to undo.
    r.S.Click(r.S.Hits()[0]);
    r.S.Click({{}, dipui::HitDefaults});
    EXPECT_EQ(r.Banks, (std::vector<std::uint8_t>{0x60, 0x0F}));
    r.Banks = {0x11, 0x22};
    r.S.Click({{}, dipui::HitReset});
    EXPECT_EQ(r.S.Boot, (std::vector<std::uint8_t>{0x11, 0x22}));
    // The second bank was already at 0x0F and is written all the same: the factory reset does not
    // skip unchanged banks.
    EXPECT_EQ(r.Log, (strings{"set 0 61", "set 0 60", "set 1 0F"}));
}

struct moveCase {
    const char* Name;
    std::int64_t Focus, D, Want;
};

// The focus wraps over 13 hits: 0 - 14 lands on 12, and a stale 20 + 1 = 21 lands on 8. Without a
// focus both directions start at switch 1, so stepping back from -1 is a case of its own and not
// plain arithmetic.
constexpr moveCase moveCases[] = {
    {"no focus, back", -1, -1, switch1},
    {"no focus, forward", -1, +1, switch1},
    {"forward", 3, +1, 4},
    {"back", 3, -1, 2},
    {"close wraps forward to switch 1", closeHit, +1, switch1},
    {"switch 1 wraps back to close", switch1, -1, closeHit},
    {"more than a full turn back", switch1, -14, closeHit},
    {"stale focus past the end", 20, +1, 8},
};

TEST(Move, WrapsBothWays) {
    for (const moveCase& c : moveCases) {
        SCOPED_TRACE(c.Name);
        rig r(machine, {0x60});
        r.S.Focus = c.Focus;
        r.S.Move(c.D);
        EXPECT_EQ(r.S.Focus, c.Want);
    }
}

TEST(Hover, FollowsHitsOnly) {
    rig r(machine, {0x60});
    r.S.Hover(200, 50);
    EXPECT_EQ(r.S.Focus, bonusRow);
    // Leaving a hit keeps the last focus, so the keyboard still has a place to step from when the
    // pointer rests in a gap.
    r.S.Hover(200, 48);  // the gap under it
    EXPECT_EQ(r.S.Focus, bonusRow);
    r.S.Hover(400, 400);
    EXPECT_EQ(r.S.Focus, bonusRow);
    EXPECT_TRUE(r.Log.empty());
}

TEST(Activate, ClicksTheFocusedHitOnly) {
    rig r(machine, {0x60});
    r.S.Open = true;
    // -1 means no focus and 13 is one past the last hit; neither may be used as an index into the
    // table.
    for (std::int64_t f : {std::int64_t{-1}, std::int64_t{13}, std::int64_t{100}}) {
        r.S.Focus = f;
        r.S.Activate();
    }
    EXPECT_TRUE(r.Log.empty());
    EXPECT_TRUE(r.S.Open);
    r.S.Focus = coinageRow;
    r.S.Activate();
    EXPECT_EQ(r.Banks[0], 0x70);
    r.S.Focus = closeHit;
    r.S.Activate();
    EXPECT_FALSE(r.S.Open);
}

TEST(Layout, RowHeightShrinksForManyFieldsDownTo11) {
    struct rowCase {
        std::size_t Fields;
        std::int64_t Want;
    };
    // Up to 10 fields keep the full 15 pixels, 150 in all. Beyond that the rows shrink so that the
    // total stays near this, 11 * 13 = 143 and 12 * 12 = 144, until 11 is reached. With 40 fields
    // the height stays at 11 and the list is 440 pixels long, more than the 216 of the image.
    constexpr rowCase cases[] = {{3, 15}, {10, 15}, {11, 13}, {12, 12}, {13, 11}, {40, 11}};
    for (const rowCase& c : cases) {
        SCOPED_TRACE(c.Fields);
        dipui::Spec spec = twoBanks;
        spec.Fields.assign(c.Fields, spec.Fields[0]);
        rig r(spec, {0x60, 0x0F});
        EXPECT_EQ(r.S.rowH(), c.Want);
    }
}

TEST(Layout, ThreeBanksPackTighter) {
    dipui::Spec spec = twoBanks;
    spec.Banks.push_back(spec.Banks[0]);
    rig r(spec, {0x60, 0x0F, 0x60});
    EXPECT_EQ(r.S.bankY(2), 124);
    EXPECT_EQ(r.S.slot(2), 130);
    EXPECT_EQ(r.S.bankBodyH(), 26);
    EXPECT_EQ(r.S.resetY(), 172);
    // Switch hits run bank by bank; bank 2's switch 8 (bit 7) is the 24th.
    const std::span<const dipui::Hit> hits = r.S.Hits();
    // All eight bits of these banks have a switch, so the index is 2 * 8 + 7 = 23.
    EXPECT_EQ(hits[23].Bank, 2);
    EXPECT_EQ(hits[23].Bit, 7);
    EXPECT_EQ(hits[23].Box.Y, 128);
    EXPECT_EQ(hits[23].Box.X, 103);
    // The last switch has a wide box like the first, 17 pixels from x 103 to 119.
    EXPECT_EQ(hits[23].Box.W, 17);
    EXPECT_EQ(hits[23].Box.H, 36);
}

// ---- Pictures -------------------------------------------------------------

constexpr video::RGBA background{18, 60, 34, 255};
constexpr video::RGBA title{255, 220, 60, 255};
constexpr video::RGBA white{255, 255, 255, 255};
constexpr video::RGBA red{235, 60, 50, 255};
constexpr video::RGBA bodyFill{190, 30, 30, 255};
constexpr video::RGBA slotColour{70, 10, 10, 255};
constexpr video::RGBA knob{245, 245, 235, 255};
constexpr video::RGBA rowFill{50, 70, 55, 255};
constexpr video::RGBA rowOutline{80, 110, 85, 255};

// With QUELBAR_DIP_PICTURES set to a folder, the pictures are also written
// there as PPM files for a person to look at.
void keep(const video::Image& img, const std::string& name) {
    const char* dir = std::getenv("QUELBAR_DIP_PICTURES");
    // Without the variable nothing is written, so a normal run leaves no pictures behind.
    if (dir == nullptr) {
        return;
    }
    // The header gives the format, the size and the highest channel value; three raw bytes per
    // pixel follow, so alpha is left out.
    std::string ppm = "P6\n" + std::to_string(img.W) + " " + std::to_string(img.H) + "\n255\n";
    for (std::int64_t y = 0; y < img.H; ++y) {
        for (std::int64_t x = 0; x < img.W; ++x) {
            const video::RGBA c = img.Get(x, y);
            ppm += static_cast<char>(c.R);
            ppm += static_cast<char>(c.G);
            ppm += static_cast<char>(c.B);
        }
    }
    (void)testfs::WriteBytes(std::string(dir) + "/" + name + ".ppm", ppm);
}

struct pixelCase {
    const char* Name;
    std::int64_t X, Y;
    video::RGBA Want;
};

void expectPixels(const video::Image& img, std::initializer_list<pixelCase> cases) {
    for (const pixelCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const video::RGBA got = img.Get(c.X, c.Y);
        // All listed pixels are checked even after one fails. The casts make the channels print as
        // numbers, as a byte would otherwise print as a character.
        EXPECT_EQ(got, c.Want) << "at (" << c.X << ", " << c.Y << ") got " << int(got.R) << "," << int(got.G) << ","
                               << int(got.B) << "," << int(got.A);
    }
}

TEST(Draw, DefaultByte) {
    rig r(machine, {0x60});
    video::Image img = video::NewImage(384, 216);
    r.S.Draw(img);
    keep(img, "dip-default");
    // Each landmark separates two possible pictures. The lives value starts at x 365, and in its
    // second glyph row a 4 has ink at the left while a 3 has it just at the right, x 367. For the
    // switches 0x60 has bit 0 clear, so switch 1 is on with its knob up, and bit 5 set, so switch
    // 6 is off with its knob down.
    expectPixels(img, {
        {"background, top left", 0, 0, background},
        {"background, bottom right", 383, 215, background},
        {"title Q, top left ink at scale 2", 14, 8, title},
        {"title Q, same block", 15, 9, title},
        {"title Q, hollow middle", 16, 10, background},
        {"bank line starts with S", 14, 30, white},
        {"hex 60: the 0 has a full top row", 62, 30, white},
        {"no CHANGED after the bank line", 77, 30, background},
        {"switch 1 on: knob up", 22, 44, knob},
        {"switch 1 on: slot below", 22, 53, slotColour},
        {"switch 6 off: knob down", 82, 53, knob},
        {"switch 6 off: slot above", 82, 44, slotColour},
        {"switch 8: empty slot", 108, 48, slotColour},
        {"no focus outline round switch 1", 19, 41, bodyFill},
        {"lives reads 3", 367, 39, white},
        {"lives 3 has no ink at left of its second row", 365, 39, rowFill},
        {"lives row outline", 136, 34, rowOutline},
        {"no reset hint", 14, 156, background},
    });
}

TEST(Draw, ChangedByteAndBlinkingHint) {
    rig r(machine, {0x60});
    r.S.ClickAt(20, 50);  // switch 1 off: 0x61, not yet read by the game
    ASSERT_EQ(r.Banks[0], 0x61);
    r.S.Focus = switch1;
    video::Image img = video::NewImage(384, 216);
    // The hint changes state every 20 frames, shown first, so frames 0, 20 and 40 are the starts
    // of three phases. The CHANGED mark is steady.
    r.S.Frames = 0;
    r.S.Draw(img);
    keep(img, "dip-changed");
    expectPixels(img, {
        {"hex 61: the 1 has an empty top left", 62, 30, background},
        {"hex 61: the 1 has ink at top middle", 63, 30, white},
        {"CHANGED after the bank line", 77, 30, red},
        {"switch 1 off: knob down", 22, 53, knob},
        {"switch 1 off: slot above", 22, 44, slotColour},
        {"focus outline round switch 1", 19, 41, title},
        {"lives reads 4", 365, 39, white},
        {"hint shown in frames 0..19", 14, 156, red},
    });

    r.S.Frames = 20;
    // The same image is drawn again without clearing, so Draw has to repaint the background or the
    // old hint would remain.
    r.S.Draw(img);
    expectPixels(img, {
        {"hint hidden in frames 20..39", 14, 156, background},
        {"CHANGED stays", 77, 30, red},
    });
    r.S.Frames = 40;
    r.S.Draw(img);
    expectPixels(img, {{"hint back in frames 40..59", 14, 156, red}});

    // The byte stays 0x61 and is still not the factory value, yet both marks go: they depend on
    // the difference from Boot, which the reset has just taken over.
    r.S.Reset();
    r.S.Frames = 0;
    r.S.Draw(img);
    expectPixels(img, {
        {"no CHANGED after reset", 77, 30, background},
        {"no hint after reset", 14, 156, background},
    });
}

TEST(Draw, DefaultsAfterResetShowsChanged) {
    rig r(machine, {0x7F});
    // This click hits the factory button. The byte becomes the factory 0x60, but Boot still holds
    // 0x7F, so the screen must show a pending change.
    r.S.ClickAt(14, 188);
    ASSERT_EQ(r.Banks[0], 0x60);
    video::Image img = video::NewImage(384, 216);
    r.S.Draw(img);
    expectPixels(img, {
        {"CHANGED", 77, 30, red},
        {"hint", 14, 156, red},
    });
}

// The button sits at (3, 221, 102, 16); its caption is centred, so the star
// of "DIP SWITCHES *" has its first ink at (78, 227) and the shorter caption
// leaves that pixel as fill.
TEST(DrawButton, CaptionStarAndStates) {
    // The 14 characters with the star are 55 wide and start at 3 + (102 - 55) / 2 = 26, so the
    // star begins at 26 + 13 * 4 = 78. The 12 without it are 47 wide, start at 30 and end at 76,
    // short of that pixel.
    const dipui::Rect button{3, 221, 102, 16};
    struct buttonCase {
        const char* Name;
        std::uint8_t Byte;
        bool Reset, Hover, Busy;
        video::RGBA Star, Corner;
    };
    // The star compares the byte with the factory value and not with Boot, so it stays after a
    // reset. Busy wins over hover: the last case sets both and expects neither the title colour at
    // the corner nor a white star.
    const buttonCase cases[] = {
        {"factory byte", 0x60, false, false, false, rowFill, rowOutline},
        {"changed byte", 0x61, false, false, false, white, rowOutline},
        {"changed byte after a reset", 0x61, true, false, false, white, rowOutline},
        {"hovered", 0x60, false, true, false, rowFill, title},
        {"busy, changed", 0x61, false, true, true, {70, 78, 70, 255}, {45, 52, 45, 255}},
    };
    for (const buttonCase& c : cases) {
        SCOPED_TRACE(c.Name);
        rig r(machine, {c.Byte});
        // The reset comes before drawing, so Boot already equals 0x61 and no change is pending
        // when the button is painted.
        if (c.Reset) {
            r.S.Reset();
        }
        video::Image img = video::NewImage(426, 240);
        r.S.DrawButton(img, button, c.Hover, c.Busy);
        expectPixels(img, {{"star", 78, 227, c.Star}, {"corner", 3, 221, c.Corner}});
    }
}

}  // namespace
