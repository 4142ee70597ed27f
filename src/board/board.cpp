#include "board/board.h"

namespace board {

Board::Board(const assets::ROMs& roms) : ROM(&roms), Snd(NewSound()) {
    CPU.Bus = &io;
    CPU.Reset();
    frame = CPU.Cycles;
}

// A copy is a snapshot: its processor must talk to the copy, not the original.
Board::Board(const Board& o)
    : ROM(o.ROM), CPU(o.CPU), VRAM(o.VRAM), Page(o.Page), In0(o.In0), DSW0(o.DSW0),
      PalBank(o.PalBank), Scroll(o.Scroll), line(o.line), Snd(o.Snd), Hook(o.Hook),
      Frames(o.Frames), frame(o.frame) {
    CPU.Bus = &io;
}

Board& Board::operator=(const Board& o) {
    if (this != &o) {
        ROM = o.ROM;
        CPU = o.CPU;
        VRAM = o.VRAM;
        Page = o.Page;
        In0 = o.In0;
        DSW0 = o.DSW0;
        PalBank = o.PalBank;
        Scroll = o.Scroll;
        line = o.line;
        Snd = o.Snd;
        Hook = o.Hook;
        Frames = o.Frames;
        frame = o.frame;
        CPU.Bus = &io;
    }
    return *this;
}

void Board::RunFrame() {
    const std::uint64_t base = frame;
    for (std::int64_t i = 0; i < Lines; i++) {
        line = i;
        // An instruction that crosses the line's end is not cut short: the
        // next line just has fewer cycles left.
        const std::uint64_t end = base + static_cast<std::uint64_t>(CyclesPerLine * (i + 1));
        if (Hook) {
            while (CPU.Cycles < end) {
                Hook(CPU.PC);
                CPU.StepOn(io);
            }
        } else if (CPU.Halted) {
            // A halted processor idles four cycles a step; skip straight to
            // where stepping would have stopped.
            if (CPU.Cycles < end) CPU.Cycles += (end - CPU.Cycles + 3) / 4 * 4;
        } else {
            while (CPU.Cycles < end) CPU.StepOn(io);
        }
    }
    // The next frame starts at a fixed cycle, so the last instruction's
    // overshoot comes out of the next frame's first line.
    frame = base + static_cast<std::uint64_t>(CyclesPerFrame);
    Snd.Advance(FrameSeconds);
    Frames++;
}

void Board::Reset() {
    CPU.Reset();
    frame = CPU.Cycles;
}

void Board::PowerOn() {
    for (auto& page : VRAM) page.fill(0);
    Reset();
}

}  // namespace board
