#include "board/board.h"

namespace board {

Board::Board(const assets::ROMs& roms) : ROM(&roms) {
    CPU.Reset();
    frame = CPU.Cycles;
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
