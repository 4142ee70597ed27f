#pragma once
// Tile graphics and palette decoded from the tile ROMs and the colour PROM,
// the quarter turn that makes the portrait picture, and the landscape
// frame's game picture drawn straight from video RAM.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "video/image.h"

namespace board {

using Tiles = std::array<std::array<std::uint8_t, 64>, 256>;  // [tile][row * 8 + column] = 0..3

class Board;

struct Gfx {
    Tiles BG{};                            // background tiles
    Tiles FG{};                            // foreground tiles
    std::array<video::RGBA, 256> Palette{};  // opaque colours; 128-255 repeat 0-127
    // The tiles once more, as finished pixels in both palette banks and laid
    // out for the turned picture: entry columnAt(layer, bank, code, k) holds
    // the 8 pixels of tile column k from the bottom row up. Foreground
    // pixels of value 0 are 0, which no opaque colour is. 256 KB, built by
    // BuildColumns; stale once BG, FG or Palette change.
    std::vector<std::uint32_t> Columns;
};

// Decodes both tile ROMs, computes the palette from the PROM's resistor model
// and builds the columns.
Gfx NewGfx(std::span<const std::uint8_t, 4096> bg, std::span<const std::uint8_t, 4096> fg,
           std::span<const std::uint8_t, 512> prom);

// Builds g.Columns from g.BG, g.FG and g.Palette (allocates).
void BuildColumns(Gfx& g);

// Index of the first of a column's 8 pixels in Gfx::Columns; layer 0 is the
// background, 1 the foreground.
constexpr std::size_t columnAt(unsigned layer, unsigned bank, unsigned code, unsigned k) {
    return (((layer * 2 + bank) * 256 + code) * 8 + k) * 8;
}
inline constexpr std::size_t columnsSize = columnAt(2, 0, 0, 0);

// Bit-plane decoding of one tile ROM: plane 0 in the first 2048 bytes, plane 1 in the rest.
void decode(std::span<const std::uint8_t, 4096> rom, Tiles& dst);

// Quarter turn clockwise: the 256x208 raster src into the 208x256 portrait dst.
void Rotate(const video::Image& src, video::Image& dst);

// Draws the game's part of the 426x240 landscape frame land straight from b's
// video RAM: the field (RenderField turned, cut at video::FieldTop) at
// video::FieldX and the score regions of the HUD (RenderHUD turned) in the
// side panels, the very pixels video::Landscape composes from those two
// images. The panels' background, dividers and text are left as they are.
// g.Columns must be built; nothing is drawn when it is not, or when land
// does not hold the whole frame. Nothing is allocated.
void RenderLandscape(const Board& b, const Gfx& g, video::Image& land);

}  // namespace board
