#pragma once
// The cabinet's icon, drawn by the board itself from the demo's own tiles:
// the player's ship under an enemy and a few stars, on a square of space
// with its corners cut.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "video/image.h"

namespace icongen {

inline constexpr std::int64_t Side = 32;  // the icon's own pixels; every size is a whole multiple

// Renders the icon at its own 32 x 32 pixels from tile ROMs and a colour
// PROM as the board uses them. Cut-off corners are transparent.
video::Image Draw(std::span<const std::uint8_t, 4096> bg, std::span<const std::uint8_t, 4096> fg,
                  std::span<const std::uint8_t, 512> prom);

// src enlarged k times, each pixel becoming a k x k block (no smoothing: the
// art is pixel art). k must be at least 1.
video::Image Scale(const video::Image& src, std::int64_t k);

// The image as an SVG document with one square per opaque pixel, for any
// size. Transparent pixels are left out; alpha is either 0 or 255.
std::string SVG(const video::Image& img);

// A Windows icon file holding the given PNG files (each a square of at most
// 256 pixels, listed by side). Returns the file's bytes, or nothing when a
// side is out of range or the lists differ in length.
std::vector<std::uint8_t> ICO(std::span<const std::int64_t> sides,
                              std::span<const std::vector<std::uint8_t>> pngs);

}  // namespace icongen
