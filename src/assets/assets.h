#pragma once
// The ROM set: the fourteen ROM images of the board, read out of ZIP archives.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace assets {

// The complete ROM set, filled once by Load and then only read.
struct ROMs {
    std::array<std::uint8_t, 16384> Main{};  // program ROM, processor 0x0000-0x3FFF
    std::array<std::uint8_t, 4096> BG{};     // background tiles: two bit planes of 2048 bytes
    std::array<std::uint8_t, 4096> FG{};     // foreground tiles: two bit planes of 2048 bytes
    std::array<std::uint8_t, 512> PROM{};    // colour PROM: two halves of 256 bytes
};

}  // namespace assets
