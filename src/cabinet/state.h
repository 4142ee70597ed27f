#pragma once
// Save states: the whole running cabinet as one file that can be written,
// checked and read back, on any platform.
//
// Layout: an 8-byte magic "QUELBARS", then four little-endian 32-bit words:
// the format version, the payload's size, the payload's CRC-32, and the
// CRC-32 of the ROM set the state belongs to; then the payload (the board,
// the statistics tracker's per-game state, the cabinet's own input memory).
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "assets/assets.h"
#include "cabinet/outcome.h"

namespace cabinet {

inline constexpr std::array<std::uint8_t, 8> StateMagic{'Q', 'U', 'E', 'L', 'B', 'A', 'R', 'S'};
inline constexpr std::uint32_t StateVersion = 1;
inline constexpr std::size_t StateHeaderSize = 24;
// A state is about 10 KB; anything claiming more than this is not one of ours.
inline constexpr std::size_t StateMaxPayload = 1 << 20;

// Names a ROM set: the CRC-32 of its fourteen images in the order the set
// holds them (program, background tiles, foreground tiles, colour PROM).
std::uint32_t RomSetID(const assets::ROMs& roms);

// Why a state was refused ("the save state is damaged"); Ok when it was taken.
using StateResult = Outcome;

}  // namespace cabinet
