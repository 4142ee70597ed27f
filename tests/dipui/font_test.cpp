// The panel font and the pixel primitives: widths and glyphs of tricky text
// (multi-byte and malformed UTF-8, characters the font lacks), scaling,
// clipping against the image's rectangle, centring and word wrapping.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "art.h"
#include "dipui/draw.h"
#include "dipui/font.h"

namespace {

using dipui_test::art;

// The low alpha makes blending visible: the pictures mark pixels equal to ink, so the colour must
// be stored as given and not mixed with what lies under it.
constexpr video::RGBA ink{10, 20, 30, 40};

struct widthCase {
    const char* Name;
    std::string_view Text;
    std::int64_t Want;
};

// A character is 3 pixels wide with a gap of 1 between neighbours and none after the last, so n
// characters measure 4n - 1 and empty text 0. The widths therefore reveal how many characters the
// decoder saw: a surrogate's three bytes give 4 * 3 - 1 = 11.
constexpr widthCase widthCases[] = {
    {"empty", "", 0},
    {"one character", "A", 3},
    {"two characters", "AB", 7},
    {"missing glyphs count like any other", "ab", 7},
    {"two-byte character counts once", "\xC3\x89", 3},
    {"0xBF is a continuation byte like any other", "\xC2\xBF", 3},
    {"0xBF ends a three-byte character", "\xE0\xBF\xBF", 3},
    {"three-byte character counts once", "A\xE2\x82\xAC", 7},
    {"four-byte character counts once", "\xF0\x9F\x98\x80", 3},
    {"lone lead byte at the end", "A\xC3", 7},
    {"each 0xFF byte is a character", "\xFF\xFF", 7},
    {"cut-short three-byte sequence: two characters", "\xE2\x82", 7},
    {"lead byte followed by ASCII: two characters", "\xC3(", 7},
    {"stray continuation byte", "\x80", 3},
    {"overlong encoding: one per byte", "\xC0\x80", 7},
    {"surrogate: one per byte", "\xED\xA0\x80", 11},
    {"beyond U+10FFFF: one per byte", "\xF4\x90\x80\x80", 15},
};

TEST(TextWidth, CountsCodePoints) {
    for (const widthCase& c : widthCases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(dipui::TextWidth(c.Text), c.Want);
    }
}

// X and Y are the top left corner of the first glyph and may lie outside the image. Want has one
// line per pixel row, with '#' for ink.
struct drawCase {
    const char* Name;
    std::string_view Text;
    std::int64_t X, Y, Scale;
    std::int64_t W, H;  // image size, origin (0, 0)
    const char* Want;
};

// The clipped pictures show which part of a glyph survives. "A" at (-1, -2) loses its first column
// and top two rows, and "7" at scale 2 from (-1, -1) loses one pixel of a 2x2 block on each side,
// so clipping works on pixels and not on whole blocks.
const drawCase drawCases[] = {
    {"lower-case letters draw as question marks 4 apart", "ab", 0, 0, 1, 7, 5,
     "###.###\n"
     "..#...#\n"
     ".##..##\n"
     ".......\n"
     ".#...#."},
    {"lower-case x draws the cross like *", "x*", 0, 0, 1, 7, 5,
     ".......\n"
     "#.#.#.#\n"
     ".#...#.\n"
     "#.#.#.#\n"
     "......."},
    {"the pointer of a chosen row", ">A", 0, 0, 1, 7, 5,
     "#...###\n"
     ".#..#.#\n"
     "..#.###\n"
     ".#..#.#\n"
     "#...#.#"},
    {"two-byte character is one missing glyph", "\xC3\x89" "A", 0, 0, 1, 7, 5,
     "###.###\n"
     "..#.#.#\n"
     ".##.###\n"
     "....#.#\n"
     ".#..#.#"},
    {"an inverted question mark is one missing glyph", "\xC2\xBF" "A", 0, 0, 1, 7, 5,
     "###.###\n"
     "..#.#.#\n"
     ".##.###\n"
     "....#.#\n"
     ".#..#.#"},
    {"lone lead byte at the end draws one ?", "A\xC3", 0, 0, 1, 7, 5,
     "###.###\n"
     "#.#...#\n"
     "###..##\n"
     "#.#....\n"
     "#.#..#."},
    {"0xFF bytes draw one ? each", "\xFF\xFF", 0, 0, 1, 7, 5,
     "###.###\n"
     "..#...#\n"
     ".##..##\n"
     ".......\n"
     ".#...#."},
    {"a space advances without ink", " 1", 0, 0, 1, 7, 5,
     ".....#.\n"
     "....##.\n"
     ".....#.\n"
     ".....#.\n"
     "....###"},
    {"scale 2 covers 6x10 and advances by 8", "11", 0, 0, 2, 14, 10,
     "..##......##..\n"
     "..##......##..\n"
     "####....####..\n"
     "####....####..\n"
     "..##......##..\n"
     "..##......##..\n"
     "..##......##..\n"
     "..##......##..\n"
     "######..######\n"
     "######..######"},
    {"clipped at the left and top edges", "A", -1, -2, 1, 3, 3,
     "##.\n"
     ".#.\n"
     ".#."},
    {"clipped at the right and bottom edges", "AB", 2, 1, 1, 6, 4,
     "......\n"
     "..###.\n"
     "..#.#.\n"
     "..###."},
    {"scaled glyph clipped through a block", "7", -1, -1, 2, 5, 3,
     "#####\n"
     "...##\n"
     "...##"},
};

TEST(DrawText, DrawsGlyphs) {
    for (const drawCase& c : drawCases) {
        SCOPED_TRACE(c.Name);
        video::Image img = video::NewImage(c.W, c.H);
        dipui::DrawText(img, c.X, c.Y, c.Text, ink, c.Scale);
        EXPECT_EQ(art(img, {{ink, '#'}}), c.Want);
    }
}

// An image whose rectangle does not start at (0, 0) and whose rows are longer
// than its width: offsets must follow the origin and the stride, and the
// padding bytes at the end of each row must stay untouched.
video::Image paddedImage() {
    video::Image img;
    // The rectangle covers x 5 to 8 and y 7 to 9. A row uses 4 * 4 = 16 of its 24 bytes, which
    // leaves 8 bytes of padding.
    img.X = 5;
    img.Y = 7;
    img.W = 4;
    img.H = 3;
    img.Stride = 6 * 4;
    // The filler differs from ink in every channel, so untouched pixels show as '.' in the
    // pictures and a write into the padding is noticed.
    img.Pix.assign(static_cast<std::size_t>(img.Stride * img.H), 0xAA);
    return img;
}

void expectPaddingUntouched(const video::Image& img) {
    for (std::int64_t y = 0; y < img.H; ++y) {
        for (std::int64_t b = img.W * 4; b < img.Stride; ++b) {
            // The assertion ends this helper at the first changed byte, which keeps a bad stride
            // from filling the log; the calling test goes on.
            ASSERT_EQ(img.Pix[static_cast<std::size_t>(y * img.Stride + b)], 0xAA) << "row " << y << " byte " << b;
        }
    }
}

struct fillCase {
    const char* Name;
    dipui::Rect R;
    const char* Want;
};

// Rectangles are given in the image's own coordinates, not relative to its corner. {0, 0, 6, 8}
// reaches x 5 and y 7 and so covers just the first pixel, while {9, 7, 3, 3} begins one column
// past the right edge.
const fillCase fillCases[] = {
    {"covering everything", {-100, -100, 1000, 1000},
     "####\n"
     "####\n"
     "####"},
    {"overlapping the lower right corner", {7, 8, 10, 10},
     "....\n"
     "..##\n"
     "..##"},
    {"overlapping the upper left corner", {0, 0, 6, 8},
     "#...\n"
     "....\n"
     "...."},
    {"wholly outside", {9, 7, 3, 3},
     "....\n"
     "....\n"
     "...."},
    {"empty", {5, 7, 0, 3},
     "....\n"
     "....\n"
     "...."},
};

TEST(Fill, ClipsToTheImageRectangle) {
    for (const fillCase& c : fillCases) {
        SCOPED_TRACE(c.Name);
        video::Image img = paddedImage();
        dipui::Fill(img, c.R, ink);
        EXPECT_EQ(art(img, {{ink, '#'}}), c.Want);
        expectPaddingUntouched(img);
    }
}

TEST(DrawText, HonoursImageOriginAndStride) {
    video::Image img = paddedImage();
    // At (6, 6) the glyph spans x 6 to 8 and y 6 to 10, so rows 7 to 9 show its stem at x 8, the
    // fourth column.
    dipui::DrawText(img, 6, 6, "7", ink, 1);  // the glyph's top row lies above the image
    EXPECT_EQ(art(img, {{ink, '#'}}),
              "...#\n"
              "...#\n"
              "...#");
    expectPaddingUntouched(img);
}

TEST(Outline, DrawsOnlyTheBorderInsideTheImage) {
    video::Image img = video::NewImage(5, 4);
    // The rectangle spans x -1 to 2 and y 1 to 3. Its left side falls outside and must be dropped,
    // not moved to column 0.
    dipui::Outline(img, {-1, 1, 4, 3}, ink);
    EXPECT_EQ(art(img, {{ink, '#'}}),
              ".....\n"
              "###..\n"
              "..#..\n"
              "###..");
}

TEST(Box, FillsThenOutlines) {
    constexpr video::RGBA fill{1, 1, 1, 255};
    video::Image img = video::NewImage(6, 5);
    // The fill covers the whole rectangle, so the outline has to come second or its pixels would
    // be lost.
    dipui::Box(img, {1, 1, 4, 4}, fill, ink);
    EXPECT_EQ(art(img, {{ink, '#'}, {fill, 'f'}}),
              "......\n"
              ".####.\n"
              ".#ff#.\n"
              ".#ff#.\n"
              ".####.");
}

TEST(Centred, StartsWhereTheHalvesTruncate) {
    // RESET at scale 2 is 38 wide: x = 14 + 74 / 2, y = 164 + 8 / 2.
    video::Image img = video::NewImage(384, 216);
    dipui::Centred(img, {14, 164, 112, 18}, "RESET", 2, ink);
    // The top left pixel of the R is inked, so it marks the start of the text; its neighbours to
    // the left and above prove that nothing begins earlier.
    EXPECT_EQ(img.Get(51, 168), ink);
    EXPECT_NE(img.Get(50, 168), ink);
    EXPECT_NE(img.Get(51, 167), ink);

    // Text wider than its rectangle: (4 - 7) / 2 truncates to -1, not -2.
    video::Image small = video::NewImage(4, 5);
    // Starting at -1 hides the first column of the A and lets the first column of the B in at x 3.
    dipui::Centred(small, {0, 0, 4, 5}, "AB", 1, ink);
    EXPECT_EQ(art(small, {{ink, '#'}}),
              "##.#\n"
              ".#.#\n"
              "##.#\n"
              ".#.#\n"
              ".#.#");
}

// Width is in pixels, as TextWidth counts them: 11 holds three characters and 7 holds two.
struct wrapCase {
    const char* Name;
    std::string_view Text;
    std::int64_t Width;
    std::vector<std::string> Want;
};

// A line ends at the last space whose text before it fits, and that space is dropped. If no such
// space exists, the rest stays on one line, however wide: "AAAA BBB" is 31 pixels in a width of
// 11. A space at the very start is no break, as it would give an empty line first.
const wrapCase wrapCases[] = {
    {"fits", "AAA", 11, {"AAA"}},
    {"empty text is one empty line", "", 11, {""}},
    {"breaks at the space", "AAA BBB", 11, {"AAA", "BBB"}},
    {"no space fits: whole text on one line", "AAAA BBB", 11, {"AAAA BBB"}},
    {"takes the last space that fits", "A B C D", 11, {"A B", "C D"}},
    {"several breaks", "AA BB CC DD", 7, {"AA", "BB", "CC", "DD"}},
    {"only a leading space fits: whole text", " AAAAAA", 11, {" AAAAAA"}},
    {"ending with a space at the break leaves an empty line", "AAA ", 11, {"AAA", ""}},
    {"only the one space at the break is dropped", "AAA  BBB", 11, {"AAA", " BBB"}},
    {"a word too wide keeps the rest of the text on its line", "AA BBBBBB CC", 11, {"AA", "BBBBBB CC"}},
    {"multi-byte characters are measured as one each", "\xC3\x89\xC3\x89 \xC3\x89\xC3\x89", 7,
     {"\xC3\x89\xC3\x89", "\xC3\x89\xC3\x89"}},
};

TEST(Wrap, BreaksAtSpaces) {
    for (const wrapCase& c : wrapCases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(dipui::wrap(c.Text, c.Width), c.Want);
    }
}

}  // namespace
