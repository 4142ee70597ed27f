// The board's own state: a load that fails anywhere leaves the board as it
// was, to the last bit.
#include "board/state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "board/board.h"

namespace {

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

std::vector<std::uint8_t> stateOf(const board::Board& b) {
    std::vector<std::uint8_t> out;
    board::StateWriter w(out);
    board::SaveState(b, w);
    return out;
}

TEST(BoardState, AFailedLoadLeavesTheBoardAlone) {
    assets::ROMs roms{};
    std::copy(busy.begin(), busy.end(), roms.Main.begin());
    board::Board saved(roms);
    saved.SetRate(48000);
    for (int i = 0; i < 7; i++) saved.RunFrame();
    saved.PalBank = 1;
    saved.Page = 1;
    const std::vector<std::uint8_t> good = stateOf(saved);

    board::Board target(roms);
    target.SetRate(48000);
    for (int i = 0; i < 3; i++) target.RunFrame();
    const std::vector<std::uint8_t> before = stateOf(target);
    ASSERT_NE(before, good);

    // Every length short of the whole state ends early somewhere inside a
    // field: nothing of what was read before that point may stay.
    for (std::size_t n = 0; n < good.size(); n++) {
        board::StateReader r(std::span<const std::uint8_t>(good.data(), n));
        ASSERT_FALSE(board::LoadState(target, r)) << n << " bytes";
        ASSERT_FALSE(r.Error().empty());
        ASSERT_EQ(stateOf(target), before) << "changed by a load cut at " << n << " bytes";
    }
    board::StateReader r(good);
    ASSERT_TRUE(board::LoadState(target, r)) << r.Error();
    EXPECT_EQ(stateOf(target), good);
    EXPECT_EQ(target.PalBank, 1);
    EXPECT_EQ(target.Page, 1);
}

}  // namespace
