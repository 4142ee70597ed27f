#pragma once
// Tile graphics and palette decoded from the tile ROMs and the colour PROM,
// and the quarter turn that makes the portrait picture.
#include <array>
#include <cstdint>
#include <span>

#include "video/image.h"

namespace board {

using Tiles = std::array<std::array<std::uint8_t, 64>, 256>;  // [tile][row * 8 + column] = 0..3

struct Gfx {
    Tiles BG{};                            // background tiles
    Tiles FG{};                            // foreground tiles
    std::array<video::RGBA, 256> Palette{};  // opaque colours; 128-255 repeat 0-127
};

// Decodes both tile ROMs and computes the palette from the PROM's resistor model.
Gfx NewGfx(std::span<const std::uint8_t, 4096> bg, std::span<const std::uint8_t, 4096> fg,
           std::span<const std::uint8_t, 512> prom);

// Bit-plane decoding of one tile ROM: plane 0 in the first 2048 bytes, plane 1 in the rest.
void decode(std::span<const std::uint8_t, 4096> rom, Tiles& dst);

// Quarter turn clockwise: the 256x208 raster src into the 208x256 portrait dst.
void Rotate(const video::Image& src, video::Image& dst);

}  // namespace board
