#pragma once
// The program's own small text drawer, for the ROM-problem window: a 5 x 8
// bitmap font (7 rows above the baseline, one below for descenders) covering
// printable ASCII, drawn one image pixel per font pixel.
#include <array>
#include <cstdint>
#include <string>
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
// skipped. Other characters outside printable ASCII show as '?': once per
// UTF-8 encoded character, and once per byte of what is not UTF-8 (as
// utf8::Next decodes it). Only ink pixels are written; pixels outside the
// image are left out.
void DebugText(video::Image& img, std::string_view text, std::int64_t x, std::int64_t y, video::RGBA ink);

// The columns a text takes when drawn by DebugText: one per character (a
// tab one, a byte that is not UTF-8 one), a carriage return none.
[[nodiscard]] std::int64_t TextColumns(std::string_view text);

// Breaks text into lines of at most columns characters (at least 1) as
// DebugText counts them: at spaces where it can, inside a word longer than
// a line where it must. Existing line breaks and leading spaces stay; spaces
// where a line is broken are dropped.
[[nodiscard]] std::string WrapText(std::string_view text, std::int64_t columns);

// A screen of text for messages: white on black, 320 pixels wide with a
// margin of 6, the message wrapped to fit and the footer (one line that
// fits) on the bottom line. The screen is 240 pixels high, or taller when
// the message needs it, so that nothing is ever cut off.
inline constexpr std::int64_t MessageW = 320, MessageH = 240, MessageMargin = 6;
[[nodiscard]] video::Image MessageScreen(std::string_view message, std::string_view footer);

}  // namespace app
