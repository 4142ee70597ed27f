#pragma once
// The machine's state as bytes, for save states and rewind: every field that
// decides the future of a run, walked in a fixed order by the components'
// Walk functions (board.h, sound.h, i8085.h) through the archive's writer
// and reader, so a state restores exactly and reads the same on every
// platform. Caches that are computed from other fields are not written; they
// are rebuilt when next needed and come out the same.
#include "archive/archive.h"

namespace board {

class Board;

// The archive's writer and reader, by the names the board's callers know.
using StateWriter = archive::Writer;
using StateReader = archive::Reader;

// Writes the board: processor, both video RAM pages, video and input
// registers, frame timing, and the whole sound section (queued writes and
// undrained samples included). The ROM set is not part of it.
void SaveState(const Board& b, StateWriter& w);

// Reads a board written by SaveState into b. On any failure (the bytes end
// early, a value is out of range) b is left exactly as it was and false
// comes back, with the reason in r.Error(). The board's ROM set stays.
[[nodiscard]] bool LoadState(Board& b, StateReader& r);

}  // namespace board
