#pragma once
// The panel font: 51 glyphs of 3x5 pixels (digits, capitals, a little
// punctuation, a lower-case x and the space) drawn at an integer scale with a
// 4-pixel advance. The DIP screen and the statistics panels both draw with it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "video/image.h"

namespace dipui {

// Width in pixels of text at scale 1: 4n - 1 for n characters, 0 for none.
// Characters are UTF-8 code points; every byte of a malformed sequence counts
// as one character, as DrawText draws it.
std::int64_t TextWidth(std::string_view text);

// Draws text with its top-left corner at (x, y), each glyph pixel a
// scale x scale block in colour c (stored as is, not blended). Characters the
// font lacks, malformed UTF-8 included, draw as "?". Pixels outside the
// image's rectangle are skipped; a scale below 1 draws nothing.
void DrawText(video::Image& img, std::int64_t x, std::int64_t y, std::string_view text, video::RGBA c,
              std::int64_t scale);

// One decoded character: its code point and the number of bytes it used.
struct CodePoint {
    char32_t Code = 0;
    std::size_t Len = 1;
};

// Marks a byte that starts no valid UTF-8 sequence; the font has no glyph for it.
inline constexpr char32_t badByte = 0xFFFFFFFF;

// Decodes the character starting at byte i (< s.size()) of s. A lead byte
// whose sequence is cut short, overlong, a surrogate or beyond U+10FFFF
// yields badByte with Len 1, so decoding resumes at the very next byte and
// never reads past the text.
constexpr CodePoint NextCodePoint(std::string_view s, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    const std::uint8_t b = at(i);
    if (b < 0x80) {
        return {b, 1};
    }
    std::size_t len = 0;
    char32_t code = 0;
    std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
        code = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        code = b & 0x0Fu;
        if (b == 0xE0) {
            lo = 0xA0;  // overlong below
        } else if (b == 0xED) {
            hi = 0x9F;  // surrogates above
        }
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        code = b & 0x07u;
        if (b == 0xF0) {
            lo = 0x90;  // overlong below
        } else if (b == 0xF4) {
            hi = 0x8F;  // beyond U+10FFFF above
        }
    } else {
        return {badByte, 1};  // stray continuation byte, C0, C1 or F5..FF
    }
    if (s.size() - i < len) {
        return {badByte, 1};
    }
    for (std::size_t k = 1; k < len; ++k) {
        const std::uint8_t c = at(i + k);
        const std::uint8_t min = k == 1 ? lo : std::uint8_t{0x80};
        const std::uint8_t max = k == 1 ? hi : std::uint8_t{0xBF};
        if (c < min || c > max) {
            return {badByte, 1};
        }
        code = (code << 6) | (c & 0x3Fu);
    }
    return {code, len};
}

}  // namespace dipui
