/*
 * Draws text with a 3x5 bitmap font whose glyphs are written as character pictures and turned at
 * compile time into bit rows and a table from code point to glyph. Static assertions check the
 * pictures and spot-check both tables, so a bad edit to the font stops the build. Measuring and
 * drawing both step through the text by UTF-8 code point, which keeps the measured width in line
 * with what is drawn. The tables are constant, so calls share no changing state and need no order.
 */
#include "dipui/font.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "dipui/draw.h"
#include "utf8/utf8.h"

namespace dipui {

namespace {

// The glyphs as drawn: five rows top to bottom, "#" ink and " " empty.
struct glyphArt {
    char32_t Code;
    std::array<std::string_view, 5> Rows;
};

// The array size has to match the entries. Too many do not compile, and too few leave glyphs with
// empty rows, which artIsWellFormed rejects.
constexpr std::array<glyphArt, 52> glyphArts{{
    {U'0', {"###", "# #", "# #", "# #", "###"}},
    {U'1', {" # ", "## ", " # ", " # ", "###"}},
    {U'2', {"###", "  #", "###", "#  ", "###"}},
    {U'3', {"###", "  #", "###", "  #", "###"}},
    {U'4', {"# #", "# #", "###", "  #", "  #"}},
    {U'5', {"###", "#  ", "###", "  #", "###"}},
    {U'6', {"###", "#  ", "###", "# #", "###"}},
    {U'7', {"###", "  #", "  #", "  #", "  #"}},
    {U'8', {"###", "# #", "###", "# #", "###"}},
    {U'9', {"###", "# #", "###", "  #", "###"}},
    {U'A', {"###", "# #", "###", "# #", "# #"}},
    {U'B', {"## ", "# #", "## ", "# #", "## "}},
    {U'C', {"###", "#  ", "#  ", "#  ", "###"}},
    {U'D', {"## ", "# #", "# #", "# #", "## "}},
    {U'E', {"###", "#  ", "## ", "#  ", "###"}},
    {U'F', {"###", "#  ", "## ", "#  ", "#  "}},
    {U'G', {"###", "#  ", "# #", "# #", "###"}},
    {U'H', {"# #", "# #", "###", "# #", "# #"}},
    {U'I', {"###", " # ", " # ", " # ", "###"}},
    {U'J', {"  #", "  #", "  #", "# #", "###"}},
    {U'K', {"# #", "# #", "## ", "# #", "# #"}},
    {U'L', {"#  ", "#  ", "#  ", "#  ", "###"}},
    {U'M', {"# #", "###", "###", "# #", "# #"}},
    {U'N', {"## ", "# #", "# #", "# #", "# #"}},
    {U'O', {"###", "# #", "# #", "# #", "###"}},
    {U'P', {"###", "# #", "###", "#  ", "#  "}},
    {U'Q', {"###", "# #", "# #", "###", "  #"}},
    {U'R', {"## ", "# #", "## ", "# #", "# #"}},
    {U'S', {"###", "#  ", "###", "  #", "###"}},
    {U'T', {"###", " # ", " # ", " # ", " # "}},
    {U'U', {"# #", "# #", "# #", "# #", "###"}},
    {U'V', {"# #", "# #", "# #", "# #", " # "}},
    {U'W', {"# #", "# #", "###", "###", "# #"}},
    {U'X', {"# #", "# #", " # ", "# #", "# #"}},
    {U'Y', {"# #", "# #", " # ", " # ", " # "}},
    {U'Z', {"###", "  #", " # ", "#  ", "###"}},
    {U':', {"   ", " # ", "   ", " # ", "   "}},
    {U'-', {"   ", "   ", "###", "   ", "   "}},
    {U'.', {"   ", "   ", "   ", "   ", " # "}},
    {U'/', {"  #", "  #", " # ", "#  ", "#  "}},
    {U'+', {"   ", " # ", "###", " # ", "   "}},
    {U',', {"   ", "   ", "   ", " # ", "#  "}},
    {U'!', {" # ", " # ", " # ", "   ", " # "}},
    {U'?', {"###", "  #", " ##", "   ", " # "}},
    {U'%', {"# #", "  #", " # ", "#  ", "# #"}},
    {U'(', {" # ", "#  ", "#  ", "#  ", " # "}},
    {U')', {" # ", "  #", "  #", "  #", " # "}},
    {U'\'', {" # ", " # ", "   ", "   ", "   "}},
    {U'*', {"   ", "# #", " # ", "# #", "   "}},
    {U'>', {"#  ", " # ", "  #", " # ", "#  "}},
    {U'x', {"   ", "# #", " # ", "# #", "   "}},
    {U' ', {"   ", "   ", "   ", "   ", "   "}},
}};

// Every row exactly three characters of ink or blank, every code point once
// and below 128 (the lookup table below is indexed by it).
constexpr bool artIsWellFormed() {
    for (std::size_t g = 0; g < glyphArts.size(); ++g) {
        if (glyphArts[g].Code >= 128) {
            return false;
        }
        for (std::string_view row : glyphArts[g].Rows) {
            if (row.size() != 3) {
                return false;
            }
            for (char ch : row) {
                if (ch != '#' && ch != ' ') {
                    return false;
                }
            }
        }
        // Comparing with the earlier glyphs alone still covers each pair once. With a duplicate,
        // makeIndex would keep the later glyph and the earlier one could not be reached.
        for (std::size_t h = 0; h < g; ++h) {
            if (glyphArts[h].Code == glyphArts[g].Code) {
                return false;
            }
        }
    }
    return true;
}
static_assert(artIsWellFormed());

// A glyph row as three bits, bit 2 the left column.
using glyph = std::array<std::uint8_t, 5>;

constexpr std::array<glyph, glyphArts.size()> makeGlyphs() {
    std::array<glyph, glyphArts.size()> out{};
    for (std::size_t g = 0; g < glyphArts.size(); ++g) {
        for (std::size_t r = 0; r < 5; ++r) {
            std::uint8_t bits = 0;
            for (char ch : glyphArts[g].Rows[r]) {
                // Shifting before adding puts the first character in the highest bit: "## " goes
                // 1, 3, 6.
                bits = static_cast<std::uint8_t>((bits << 1) | (ch == '#' ? 1 : 0));
            }
            out[g][r] = bits;
        }
    }
    return out;
}
constexpr auto glyphs = makeGlyphs();

// Cannot clash with a real index, as these run from 0 to 51.
constexpr std::uint8_t noGlyph = 0xFF;

// Glyph index by code point for the ASCII range; noGlyph where the font has none.
constexpr std::array<std::uint8_t, 128> makeIndex() {
    std::array<std::uint8_t, 128> out{};
    out.fill(noGlyph);
    for (std::size_t g = 0; g < glyphArts.size(); ++g) {
        out[glyphArts[g].Code] = static_cast<std::uint8_t>(g);
    }
    return out;
}
constexpr auto glyphIndex = makeIndex();

// glyphFor falls back to this entry without checking it, so the font must keep a question mark.
static_assert(glyphIndex[U'?'] != noGlyph);
static_assert(glyphIndex[U'a'] == noGlyph && glyphIndex[U'\n'] == noGlyph);
static_assert(glyphs[glyphIndex[U'x']] == glyphs[glyphIndex[U'*']]);
static_assert(glyphs[glyphIndex[U'0']] == glyph{7, 5, 5, 5, 7});

const glyph& glyphFor(char32_t code) {
    // The range test has to come first, since code may be any code point and the table has only
    // 128 entries.
    if (code < glyphIndex.size() && glyphIndex[code] != noGlyph) {
        return glyphs[glyphIndex[code]];
    }
    return glyphs[glyphIndex[U'?']];
}

}  // namespace

std::int64_t TextWidth(std::string_view text) {
    const auto n = static_cast<std::int64_t>(utf8::Count(text));
    // Each character takes three pixels plus a gap, and the last has no gap: three characters give
    // 11. Without the zero case, empty text would measure -1.
    return n == 0 ? 0 : 4 * n - 1;
}

void DrawText(video::Image& img, std::int64_t x, std::int64_t y, std::string_view text, video::RGBA c,
              std::int64_t scale) {
    // Text wholly above or below the image is dropped before any decoding. The bottom edge is
    // exclusive, so text ending exactly at img.Y shows nothing.
    if (scale < 1 || y >= img.Y + img.H || y + 5 * scale <= img.Y) {
        return;
    }
    const std::uint8_t ink[4] = {c.R, c.G, c.B, c.A};
    // x only grows, so the first glyph starting at or past the right edge ends the loop.
    for (std::size_t i = 0; i < text.size() && x < img.X + img.W;) {
        const utf8::CodePoint cp = utf8::Next(text, i);
        i += cp.Len;
        // A glyph wholly left of the image is skipped but still advances x below, so later ones
        // keep their place. At scale 1, x = img.X - 2 still shows one column.
        if (x + 3 * scale > img.X) {
            const glyph& g = glyphFor(cp.Code);
            // All four edges must hold, because the writes below go straight through the pixel
            // pointer with no clipping.
            if (scale == 1 && x >= img.X && x + 3 <= img.X + img.W && y >= img.Y && y + 5 <= img.Y + img.H) {
                // The panels' usual case: the whole glyph inside the image,
                // its ink stored pixel by pixel without clipping each one.
                for (std::size_t r = 0; r < 5; ++r) {
                    std::uint8_t* p = img.At(x, y + static_cast<std::int64_t>(r));
                    for (unsigned col = 0; col < 3; ++col, p += 4) {
                        // The mask runs 4, 2, 1 from left to right, matching the bit order
                        // makeGlyphs stores.
                        if (g[r] & (4u >> col)) {
                            std::memcpy(p, ink, 4);
                        }
                    }
                }
                x += 4;
                continue;
            }
            for (std::int64_t r = 0; r < 5; ++r) {
                for (std::int64_t col = 0; col < 3; ++col) {
                    if (g[static_cast<std::size_t>(r)] & (4 >> col)) {
                        // Fill clips the block, so partly visible glyphs are cut at the edge. At
                        // scale 2, column 1 of row 3 becomes a 2x2 block at (x + 2, y + 6).
                        Fill(img, {x + scale * col, y + scale * r, scale, scale}, c);
                    }
                }
            }
        }
        x += 4 * scale;
    }
}

}  // namespace dipui
