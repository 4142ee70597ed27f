#pragma once
// Decoding UTF-8 text one character at a time, strictly: only the shortest
// form of a code point up to U+10FFFF that is not a surrogate is a
// character. Anything else is taken apart byte by byte, each byte of it one
// bad character, so that text is never lost or merged around a fault, a
// character always moves decoding forward, and nothing past the text is
// read.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace utf8 {

// The code of a bad character: no code point has it.
inline constexpr char32_t Bad = 0xFFFFFFFF;

// One decoded character: its code point (or Bad) and the bytes it took.
struct CodePoint {
    char32_t Code = 0;
    std::size_t Len = 1;
};

// Decodes the character starting at byte i (< s.size()) of s. A lead byte
// whose sequence is cut short, overlong, a surrogate or beyond U+10FFFF, a
// stray continuation byte, C0, C1 and F5 to FF each give Bad with Len 1, so
// decoding resumes at the very next byte.
constexpr CodePoint Next(std::string_view s, std::size_t i) {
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
        return {Bad, 1};  // stray continuation byte, C0, C1 or F5..FF
    }
    if (s.size() - i < len) {
        return {Bad, 1};
    }
    for (std::size_t k = 1; k < len; ++k) {
        const std::uint8_t c = at(i + k);
        const std::uint8_t min = k == 1 ? lo : std::uint8_t{0x80};
        const std::uint8_t max = k == 1 ? hi : std::uint8_t{0xBF};
        if (c < min || c > max) {
            return {Bad, 1};
        }
        code = (code << 6) | (c & 0x3Fu);
    }
    return {code, len};
}

// Whether s is UTF-8 throughout: no bad character in it.
constexpr bool Valid(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const CodePoint c = Next(s, i);
        if (c.Code == Bad) return false;
        i += c.Len;
    }
    return true;
}

// The characters of s, each bad one counted.
constexpr std::size_t Count(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); i += Next(s, i).Len) n++;
    return n;
}

static_assert(Next("\xC3\xA9", 0).Code == 0xE9 && Next("\xC3\xA9", 0).Len == 2);
static_assert(Next("\xF0\x9F\x8E\xAE", 0).Code == 0x1F3AE);
static_assert(Next("\xC0\xAF", 0).Code == Bad && Next("\xC0\xAF", 0).Len == 1);  // an overlong slash
static_assert(Next("\xED\xA0\x80", 0).Code == Bad);                              // a surrogate
static_assert(Next("\xE6\x97", 0).Code == Bad && Next("\xE6\x97", 0).Len == 1);  // cut short
static_assert(Count("a\xE6\x97z") == 4 && Valid("Zo\xC3\xAB") && !Valid("\x80"));

}  // namespace utf8
