#pragma once
// The panel font: 52 glyphs of 3x5 pixels (digits, capitals, a little
// punctuation, a lower-case x and the space) drawn at an integer scale with a
// 4-pixel advance. The DIP screen and the statistics panels both draw with it.
#include <cstdint>
#include <string_view>

#include "video/image.h"

namespace dipui {

// Width in pixels of text at scale 1: 4n - 1 for n characters, 0 for none.
// Characters are UTF-8 code points as utf8::Next decodes them; every byte of
// a malformed sequence counts as one character, as DrawText draws it.
std::int64_t TextWidth(std::string_view text);

// Draws text with its top-left corner at (x, y), each glyph pixel a
// scale x scale block in colour c (stored as is, not blended). Characters the
// font lacks, malformed UTF-8 included, draw as "?". Pixels outside the
// image's rectangle are skipped; a scale below 1 draws nothing.
void DrawText(video::Image& img, std::int64_t x, std::int64_t y, std::string_view text, video::RGBA c,
              std::int64_t scale);

}  // namespace dipui
