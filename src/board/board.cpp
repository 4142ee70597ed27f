#include "board/board.h"

#include <array>
#include <cstdint>

namespace board {

namespace {

// Everything of the processor's state but Cycles (and the unused bus
// pointer), packed for a quick comparison.
std::array<std::uint64_t, 2> stateOf(const i8085::CPU& c) {
    std::uint64_t regs = 0;
    for (const std::uint8_t r : {c.A, c.F, c.B, c.C, c.D, c.E, c.H, c.L}) regs = regs << 8 | r;
    const std::uint64_t rest = std::uint64_t{c.SP} << 32 | std::uint64_t{c.PC} << 16 |
                               std::uint64_t{c.IM} << 4 | std::uint64_t{c.IE} << 2 |
                               std::uint64_t{c.Halted} << 1 | std::uint64_t{c.I8080};
    return {regs, rest};
}

}  // namespace

Board::Board(const assets::ROMs& roms) : ROM(&roms) {
    CPU.Reset();
    FrameStart = CPU.Cycles;
}

void Board::Reset() {
    CPU.Reset();
    FrameStart = CPU.Cycles;
}

void Board::PowerOn() {
    for (auto& page : VRAM) page.fill(0);
    Reset();
}

void Board::polled() {
    poll.read = false;
    const std::array<std::uint64_t, 2> state = stateOf(CPU);
    if (poll.seen && !poll.wrote && state == poll.state) {
        // The iteration just completed (from the previous polling read to
        // this one) read nothing that can change within the frame but the
        // bit, and only in its last instruction. Each repetition of it does
        // the same as long as its polling instruction starts in a line with
        // the same bit, before the bit's region ends: the start of blanking
        // for a 1, the frame's end for a 0. A read instruction sees the line
        // it starts in, so only the starts count.
        const std::uint64_t period = CPU.Cycles - poll.after;
        const std::int64_t regionEnd = line < VisibleLines ? VisibleLines : Lines;
        const std::uint64_t limit = FrameStart + static_cast<std::uint64_t>(regionEnd * CyclesPerLine);
        const std::uint64_t n = (limit - 1 - poll.start) / period;  // starts at start + k * period, k = 1..n
        CPU.Cycles += n * period;
        skipped += n * period;
    }
    poll.seen = true;
    poll.wrote = false;
    poll.state = state;
    poll.after = CPU.Cycles;
}

}  // namespace board
