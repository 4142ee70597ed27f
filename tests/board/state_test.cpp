// The board's state loader: a load that fails anywhere leaves the board as
// it was, to the last bit; and it refuses numbers no run can hold: a damaged
// state would otherwise make the next frame endless (an oscillator that
// flips without end, a noise clock far behind) or overflow a count. A
// refused state names the reason.
#include "board/state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"

namespace {

std::vector<std::uint8_t> save(const board::Board& b) {
    std::vector<std::uint8_t> out;
    board::StateWriter w(out);
    board::SaveState(b, w);
    return out;
}

struct damagedCase {
    const char* Name;
    void (*Spoil)(board::Sound& s);
    const char* Says;  // a part of the reason
};

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

constexpr damagedCase damagedCases[] = {
    {"a timing capacitor far too small", [](board::Sound& s) { s.osc50.c = 1e-30; }, "timing capacitor"},
    {"a timing capacitor of no size", [](board::Sound& s) { s.osc1.c = 0; }, "timing capacitor"},
    {"a noise clock far behind", [](board::Sound& s) { s.noiseClk = 1e300; }, "noise clock"},
    {"a noise envelope past its range", [](board::Sound& s) { s.c24 = 1e12; }, "noise envelope"},
    {"a second envelope below its range", [](board::Sound& s) { s.c25 = -1e12; }, "second envelope"},
    {"a sound rate past the highest", [](board::Sound& s) { s.rate = 1e30; }, "sound rate"},
    {"a carried fraction that overflows the sample count", [](board::Sound& s) { s.pending = 1e30; }, "carried fraction"},
    {"a folded flip count at the counter's end",
     [](board::Sound& s) { s.note1.foldN = std::numeric_limits<std::int64_t>::max(); }, "folded note flips"},
    {"a voltage that is not a number", [](board::Sound& s) { s.filt1 = nan; }, "not finite"},
    {"an infinite melody countdown", [](board::Sound& s) { s.mel.stepT = -inf; }, "not finite"},
    {"an infinite queued write time",
     [](board::Sound& s) {
         s.WriteA(0.001, 0x10);
         s.events[0].t = inf;
     },
     "not finite"},
};

TEST(BoardState, NumbersNoRunHoldsAreRefused) {
    const auto roms = std::make_unique<assets::ROMs>();
    board::Board ran(*roms);
    for (int f = 0; f < 3; f++) ran.RunFrame();
    board::Board other(*roms);  // where each state is loaded: a board with a past of its own
    other.RunFrame();
    const std::vector<std::uint8_t> before = save(other);
    {
        // The state of a real run is taken whole.
        board::Board to = other;
        const std::vector<std::uint8_t> good = save(ran);
        board::StateReader r(good);
        ASSERT_TRUE(board::LoadState(to, r)) << r.Error();
        EXPECT_EQ(save(to), good);
    }
    for (const damagedCase& c : damagedCases) {
        SCOPED_TRACE(c.Name);
        board::Board spoilt = ran;
        c.Spoil(spoilt.Snd);
        const std::vector<std::uint8_t> bytes = save(spoilt);
        board::Board to = other;
        board::StateReader r(bytes);
        EXPECT_FALSE(board::LoadState(to, r));
        EXPECT_NE(r.Error().find(c.Says), std::string::npos) << r.Error();
        EXPECT_EQ(save(to), before);
    }
}

// A program that keeps the processor, both pages and the sound section busy:
// it counts in A, writes the count to work RAM, to both sound registers and
// to the video register (page and palette bank), forever.
const std::vector<std::uint8_t> busy = {
    0x3C,              // 0000 INR A
    0x32, 0x00, 0x40,  // 0001 STA 4000h
    0x32, 0x00, 0x60,  // 0004 STA 6000h   sound register A
    0x32, 0x00, 0x68,  // 0007 STA 6800h   sound register B
    0xC3, 0x00, 0x00,  // 000A JMP 0000h
};

TEST(BoardState, AFailedLoadLeavesTheBoardAlone) {
    assets::ROMs roms{};
    std::copy(busy.begin(), busy.end(), roms.Main.begin());
    board::Board saved(roms);
    saved.SetRate(48000);
    for (int i = 0; i < 7; i++) saved.RunFrame();
    saved.PalBank = 1;
    saved.Page = 1;
    const std::vector<std::uint8_t> good = save(saved);

    board::Board target(roms);
    target.SetRate(48000);
    for (int i = 0; i < 3; i++) target.RunFrame();
    const std::vector<std::uint8_t> before = save(target);
    ASSERT_NE(before, good);

    // Every length short of the whole state ends early somewhere inside a
    // field: nothing of what was read before that point may stay.
    for (std::size_t n = 0; n < good.size(); n++) {
        board::StateReader r(std::span<const std::uint8_t>(good.data(), n));
        ASSERT_FALSE(board::LoadState(target, r)) << n << " bytes";
        ASSERT_FALSE(r.Error().empty());
        ASSERT_EQ(save(target), before) << "changed by a load cut at " << n << " bytes";
    }
    board::StateReader r(good);
    ASSERT_TRUE(board::LoadState(target, r)) << r.Error();
    EXPECT_EQ(save(target), good);
    EXPECT_EQ(target.PalBank, 1);
    EXPECT_EQ(target.Page, 1);
}

}  // namespace
