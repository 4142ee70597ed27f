/*
 * Turns text into pixels in three stages, with no font file and nothing to load at run time. The
 * glyph pictures are checked and packed into row bitmasks while the program is built; Glyph looks
 * a character up in that table, DebugText decodes UTF-8 and stamps glyphs into an image, and
 * WrapText puts line breaks into text beforehand, since drawing itself never wraps. Drawing and
 * wrapping must agree on how many columns a character takes, or wrapped lines would run past the
 * margin. MessageScreen joins the stages: wrap first, size the image from the line count, then
 * draw.
 */
#include "app/debugtext.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "utf8/utf8.h"

namespace app {
namespace {

// One glyph per character from ' ' to '~', eight rows of five pixels each,
// '#' for ink. Row 7 is below the baseline.
constexpr std::array<std::string_view, 95> art{
    "..... ..... ..... ..... ..... ..... ..... .....",  // ' '
    "..#.. ..#.. ..#.. ..#.. ..#.. ..... ..#.. .....",  // !
    ".#.#. .#.#. ..... ..... ..... ..... ..... .....",  // "
    ".#.#. .#.#. ##### .#.#. ##### .#.#. .#.#. .....",  // #
    "..#.. .#### #.#.. .###. ..#.# ####. ..#.. .....",  // $
    "##... ##..# ...#. ..#.. .#... #..## ...## .....",  // %
    ".##.. #..#. #.#.. .#... #.#.# #..#. .##.# .....",  // &
    "..#.. ..#.. .#... ..... ..... ..... ..... .....",  // '
    "...#. ..#.. .#... .#... .#... ..#.. ...#. .....",  // (
    ".#... ..#.. ...#. ...#. ...#. ..#.. .#... .....",  // )
    "..... ..#.. #.#.# .###. #.#.# ..#.. ..... .....",  // *
    "..... ..#.. ..#.. ##### ..#.. ..#.. ..... .....",  // +
    "..... ..... ..... ..... ..... .##.. ..#.. .#...",  // ,
    "..... ..... ..... ##### ..... ..... ..... .....",  // -
    "..... ..... ..... ..... ..... .##.. .##.. .....",  // .
    "..... ....# ...#. ..#.. .#... #.... ..... .....",  // /
    ".###. #...# #..## #.#.# ##..# #...# .###. .....",  // 0
    "..#.. .##.. ..#.. ..#.. ..#.. ..#.. .###. .....",  // 1
    ".###. #...# ....# ...#. ..#.. .#... ##### .....",  // 2
    "##### ...#. ..#.. ...#. ....# #...# .###. .....",  // 3
    "...#. ..##. .#.#. #..#. ##### ...#. ...#. .....",  // 4
    "##### #.... ####. ....# ....# #...# .###. .....",  // 5
    "..##. .#... #.... ####. #...# #...# .###. .....",  // 6
    "##### ....# ...#. ..#.. .#... .#... .#... .....",  // 7
    ".###. #...# #...# .###. #...# #...# .###. .....",  // 8
    ".###. #...# #...# .#### ....# ...#. .##.. .....",  // 9
    "..... .##.. .##.. ..... .##.. .##.. ..... .....",  // :
    "..... .##.. .##.. ..... .##.. ..#.. .#... .....",  // ;
    "...#. ..#.. .#... #.... .#... ..#.. ...#. .....",  // <
    "..... ..... ##### ..... ##### ..... ..... .....",  // =
    ".#... ..#.. ...#. ....# ...#. ..#.. .#... .....",  // >
    ".###. #...# ....# ...#. ..#.. ..... ..#.. .....",  // ?
    ".###. #...# ....# .##.# #.#.# #.#.# .###. .....",  // @
    ".###. #...# #...# ##### #...# #...# #...# .....",  // A
    "####. #...# #...# ####. #...# #...# ####. .....",  // B
    ".###. #...# #.... #.... #.... #...# .###. .....",  // C
    "###.. #..#. #...# #...# #...# #..#. ###.. .....",  // D
    "##### #.... #.... ####. #.... #.... ##### .....",  // E
    "##### #.... #.... ####. #.... #.... #.... .....",  // F
    ".###. #...# #.... #.### #...# #...# .#### .....",  // G
    "#...# #...# #...# ##### #...# #...# #...# .....",  // H
    ".###. ..#.. ..#.. ..#.. ..#.. ..#.. .###. .....",  // I
    "..### ...#. ...#. ...#. ...#. #..#. .##.. .....",  // J
    "#...# #..#. #.#.. ##... #.#.. #..#. #...# .....",  // K
    "#.... #.... #.... #.... #.... #.... ##### .....",  // L
    "#...# ##.## #.#.# #.#.# #...# #...# #...# .....",  // M
    "#...# #...# ##..# #.#.# #..## #...# #...# .....",  // N
    ".###. #...# #...# #...# #...# #...# .###. .....",  // O
    "####. #...# #...# ####. #.... #.... #.... .....",  // P
    ".###. #...# #...# #...# #.#.# #..#. .##.# .....",  // Q
    "####. #...# #...# ####. #.#.. #..#. #...# .....",  // R
    ".#### #.... #.... .###. ....# ....# ####. .....",  // S
    "##### ..#.. ..#.. ..#.. ..#.. ..#.. ..#.. .....",  // T
    "#...# #...# #...# #...# #...# #...# .###. .....",  // U
    "#...# #...# #...# #...# #...# .#.#. ..#.. .....",  // V
    "#...# #...# #...# #.#.# #.#.# #.#.# .#.#. .....",  // W
    "#...# #...# .#.#. ..#.. .#.#. #...# #...# .....",  // X
    "#...# #...# .#.#. ..#.. ..#.. ..#.. ..#.. .....",  // Y
    "##### ....# ...#. ..#.. .#... #.... ##### .....",  // Z
    ".###. .#... .#... .#... .#... .#... .###. .....",  // [
    "..... #.... .#... ..#.. ...#. ....# ..... .....",  // backslash
    ".###. ...#. ...#. ...#. ...#. ...#. .###. .....",  // ]
    "..#.. .#.#. #...# ..... ..... ..... ..... .....",  // ^
    "..... ..... ..... ..... ..... ..... ..... #####",  // _
    ".#... ..#.. ...#. ..... ..... ..... ..... .....",  // `
    "..... ..... .###. ....# .#### #...# .#### .....",  // a
    "#.... #.... #.##. ##..# #...# #...# ####. .....",  // b
    "..... ..... .###. #.... #.... #...# .###. .....",  // c
    "....# ....# .##.# #..## #...# #...# .#### .....",  // d
    "..... ..... .###. #...# ##### #.... .###. .....",  // e
    "..##. .#..# .#... ###.. .#... .#... .#... .....",  // f
    "..... ..... .#### #...# #...# .#### ....# .###.",  // g
    "#.... #.... #.##. ##..# #...# #...# #...# .....",  // h
    "..#.. ..... .##.. ..#.. ..#.. ..#.. .###. .....",  // i
    "...#. ..... ..##. ...#. ...#. ...#. #..#. .##..",  // j
    "#.... #.... #..#. #.#.. ##... #.#.. #..#. .....",  // k
    ".##.. ..#.. ..#.. ..#.. ..#.. ..#.. .###. .....",  // l
    "..... ..... ##.#. #.#.# #.#.# #...# #...# .....",  // m
    "..... ..... #.##. ##..# #...# #...# #...# .....",  // n
    "..... ..... .###. #...# #...# #...# .###. .....",  // o
    "..... ..... ####. #...# #...# ####. #.... #....",  // p
    "..... ..... .#### #...# #...# .#### ....# ....#",  // q
    "..... ..... #.##. ##..# #.... #.... #.... .....",  // r
    "..... ..... .#### #.... .###. ....# ####. .....",  // s
    ".#... .#... ###.. .#... .#... .#..# ..##. .....",  // t
    "..... ..... #...# #...# #...# #..## .##.# .....",  // u
    "..... ..... #...# #...# #...# .#.#. ..#.. .....",  // v
    "..... ..... #...# #...# #.#.# #.#.# .#.#. .....",  // w
    "..... ..... #...# .#.#. ..#.. .#.#. #...# .....",  // x
    "..... ..... #...# #...# #...# .#### ....# .###.",  // y
    "..... ..... ##### ...#. ..#.. .#... ##### .....",  // z
    "...#. ..#.. ..#.. .#... ..#.. ..#.. ...#. .....",  // {
    "..#.. ..#.. ..#.. ..#.. ..#.. ..#.. ..#.. .....",  // |
    ".#... ..#.. ..#.. ...#. ..#.. ..#.. .#... .....",  // }
    "..... ..... .#... #.#.# ...#. ..... ..... .....",  // ~
};

constexpr std::size_t artRowChars = 6;  // five pixels and a separator

// Checks the shape of the pictures, so that makeFont can index them without bounds checks. Each
// string must have 8 * 6 - 1 = 47 characters, as the last row has no separator after it. An entry
// left out of the list would leave an empty string at the end of the array, which fails the size
// test; entries in the wrong order are not noticed here.
constexpr bool artWellFormed() {
    for (std::string_view g : art) {
        if (g.size() != GlyphH * artRowChars - 1) return false;
        for (std::size_t i = 0; i < g.size(); i++) {
            const bool sep = i % artRowChars == artRowChars - 1;
            if (sep ? g[i] != ' ' : (g[i] != '#' && g[i] != '.')) return false;
        }
    }
    return true;
}
static_assert(artWellFormed(), "every glyph is eight rows of five '#' or '.' separated by spaces");

using glyphRows = std::array<std::uint8_t, GlyphH>;

// Packs each picture into eight bytes, one per row. Column k sets bit 0x10 >> k, so "#...."
// becomes 0x10, "..#.." 0x04 and "####." 0x1E. DebugText tests the same mask, so the two must
// change together.
constexpr std::array<glyphRows, art.size()> makeFont() {
    std::array<glyphRows, art.size()> f{};
    for (std::size_t c = 0; c < art.size(); c++) {
        for (std::size_t r = 0; r < GlyphH; r++) {
            std::uint8_t bits = 0;
            for (std::size_t k = 0; k < GlyphW; k++) {
                if (art[c][r * artRowChars + k] == '#') bits = static_cast<std::uint8_t>(bits | (0x10u >> k));
            }
            f[c][r] = bits;
        }
    }
    return f;
}

constexpr auto font = makeFont();
// Also fails when an entry before A is missing or doubled, as the lookup would then land on a
// neighbour.
static_assert(font['A' - ' '][3] == 0x1F, "the bar of A is a full row");
// A is symmetric and cannot show a mirrored bit order; R can, as its top row "####." would read
// 0x0F instead of 0x1E.
static_assert(font['R' - ' '][0] == 0x1E, "R starts at the glyph's left edge");

}  // namespace

std::array<std::uint8_t, GlyphH> Glyph(char c) {
    // Where char is signed, bytes from 0x80 up are negative; the cast makes them 128 to 255, so
    // that the range test and the index below work on the byte's value.
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || u > 126) return font['?' - ' '];
    return font[u - 32];
}

// Keeps a pen at (cx, y) that moves one cell per character, back to x and one line down at a line
// break. The position may be negative or beyond the image, as clipping is done pixel by pixel and
// a glyph half outside is drawn in part.
void DebugText(video::Image& img, std::string_view text, std::int64_t x, std::int64_t y, video::RGBA ink) {
    std::int64_t cx = x;
    for (std::size_t i = 0; i < text.size();) {
        const utf8::CodePoint cp = utf8::Next(text, i);
        // The step is taken before the branches below, so that their continue cannot leave the
        // loop on the same character. The loop ends only as long as Next reports a length of at
        // least 1.
        i += cp.Len;
        if (cp.Code == U'\n') {
            cx = x;
            y += TextLineHeight;
            continue;
        }
        if (cp.Code == U'\r') continue;
        // A character beyond ASCII, or a byte that is not UTF-8, is one '?'.
        const char ch = cp.Code == U'\t' ? ' ' : cp.Code < 0x80 ? static_cast<char>(cp.Code) : '?';
        // ASCII control characters get this far unchanged and become '?' in Glyph.
        const auto rows = Glyph(ch);
        for (std::int64_t r = 0; r < GlyphH; r++) {
            for (std::int64_t k = 0; k < GlyphW; k++) {
                if ((rows[static_cast<std::size_t>(r)] & (0x10u >> k)) == 0) continue;
                if (img.Contains(cx + k, y + r)) img.Set(cx + k, y + r, ink);
            }
        }
        cx += TextAdvance;
    }
}

namespace {

// The columns of a character: a carriage return none, any other one.
std::int64_t width(char32_t c) { return c == U'\r' ? 0 : 1; }

bool blank(char ch) { return ch == ' ' || ch == '\t'; }

}  // namespace

// A line break counts as a column like any other character, so text of several lines has to be
// split first, as WrapText does by measuring single words.
std::int64_t TextColumns(std::string_view text) {
    std::int64_t n = 0;
    for (std::size_t i = 0; i < text.size();) {
        const utf8::CodePoint cp = utf8::Next(text, i);
        n += width(cp.Code);
        i += cp.Len;
    }
    return n;
}

std::string WrapText(std::string_view text, std::int64_t columns) {
    // Keeps the division below from dividing by zero, and gives each line room for at least one
    // character.
    columns = std::max<std::int64_t>(columns, 1);
    std::string out;
    // Room for the text and about one added break per full line; only a guess that saves
    // reallocations, as the string grows when it needs more.
    out.reserve(text.size() + text.size() / static_cast<std::size_t>(columns) + 1);
    // Takes back the blanks already written before the break, so "ab cd" at 4 columns gives "ab",
    // then "cd", with no space left at the end of the first line. It stops at an earlier line
    // break, which is not blank.
    auto breakLine = [&] {
        while (!out.empty() && blank(out.back())) out.pop_back();
        out += '\n';
    };
    std::int64_t col = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char ch = text[i];
        if (ch == '\n') {
            out += ch;
            col = 0;
            i++;
            continue;
        }
        if (blank(ch)) {
            // Spaces beyond the end of a line would only push the next word down.
            if (col < columns) {
                out += ch;
                col++;
            }
            i++;
            continue;
        }
        // Looking for the word's end byte by byte is sound in UTF-8: the bytes of a multi-byte
        // character are all 0x80 or above and never equal a space, tab or line break.
        std::size_t end = i;
        while (end < text.size() && !blank(text[end]) && text[end] != '\n') end++;
        const std::int64_t w = TextColumns(text.substr(i, end - i));
        // A word that fits on a line of its own never starts on a full one.
        if (col > 0 && col + w > columns && w <= columns) {
            breakLine();
            col = 0;
        }
        // A word wider than a line starts where the line stands and is cut when the line is full:
        // "a bcdefg" at 4 columns gives "a bc", then "defg".
        while (i < end) {
            const utf8::CodePoint cp = utf8::Next(text, i);
            // The break waits for a character that needs a column. A carriage return after a full
            // line therefore stays on it; otherwise a line ending in CR LF would gain an empty
            // line.
            if (width(cp.Code) > 0 && col == columns) {
                breakLine();
                col = 0;
            }
            // Copies the original bytes, even invalid ones; the '?' in their place appears only
            // when the text is drawn.
            out += text.substr(i, cp.Len);
            col += width(cp.Code);
            i += cp.Len;
        }
    }
    return out;
}

video::Image MessageScreen(std::string_view message, std::string_view footer) {
    // The last character needs no gap after it, so one gap is added to the usable width: (320 - 12
    // + 6 - 5) / 6 = 51 columns, which cover 50 * 6 + 5 = 305 of the 308 pixels.
    constexpr std::int64_t columns = (MessageW - 2 * MessageMargin + TextAdvance - GlyphW) / TextAdvance;
    const std::string text = WrapText(message, columns);
    // An empty message still counts as one line.
    const auto lines = static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    // The text, a blank line, the footer.
    const std::int64_t h = std::max(MessageH, 2 * MessageMargin + (lines + 1) * TextLineHeight + GlyphH);
    video::Image img = video::NewImage(MessageW, h);
    // Sets only the fourth byte of each pixel, its alpha, to opaque; the black background rests on
    // the colour bytes NewImage leaves.
    for (std::size_t i = 3; i < img.Pix.size(); i += 4) img.Pix[i] = 255;
    constexpr video::RGBA white{255, 255, 255, 255};
    DebugText(img, text, MessageMargin, MessageMargin, white);
    // The footer is not wrapped: beyond 51 columns it runs into the margin and is then clipped at
    // the image's edge.
    DebugText(img, footer, MessageMargin, h - MessageMargin - GlyphH, white);
    return img;
}

}  // namespace app
