#pragma once
// The program's own small text drawer, for the ROM-problem window: a 5 x 8
// bitmap font (7 rows above the baseline, one below for descenders) covering
// printable ASCII, drawn one image pixel per font pixel.
#include <array>
#include <cstdint>
#include <string_view>

#include "video/image.h"

namespace app {

inline constexpr std::int64_t GlyphW = 5, GlyphH = 8;
inline constexpr std::int64_t TextAdvance = 6;      // pixels from one character to the next
inline constexpr std::int64_t TextLineHeight = 10;  // pixels from one line to the next

// The rows of a character's glyph, top first; bit 4 is the leftmost column.
// Characters outside 32..126 have the glyph of '?'.
std::array<std::uint8_t, GlyphH> Glyph(char c);

// Draws text with its first character's top left corner at (x, y). A line
// break starts a new line at x; a tab is one space; a carriage return is
// skipped. Other bytes outside printable ASCII show as '?', once per UTF-8
// encoded character. Only ink pixels are written; pixels outside the image
// are left out.
void DebugText(video::Image& img, std::string_view text, std::int64_t x, std::int64_t y, video::RGBA ink);

}  // namespace app
