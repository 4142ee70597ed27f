/*
 * Checks a small pixel font and what is built on it: text drawn at a position, text wrapped to a
 * width, and a whole message screen. Expected pictures are painted from the font's own glyph rows,
 * so the drawing tests judge placement and clipping, not the shape of a character. The message
 * screen is compared with a picture made by WrapText and DebugText, so that comparison relies on
 * the tests of those two.
 */
#include "app/debugtext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr video::RGBA paper{10, 20, 30, 255};
constexpr video::RGBA ink{255, 255, 255, 255};

video::Image paperImage(std::int64_t w, std::int64_t h) {
    video::Image img = video::NewImage(w, h);
    for (std::int64_t y = 0; y < h; y++)
        for (std::int64_t x = 0; x < w; x++) img.Set(x, y, paper);
    return img;
}

// Bit 4 of a row is its leftmost pixel: column 0 tests 0x10 and column 4 tests 0x01. The row is
// not checked here, so callers must keep it within 0 to GlyphH - 1.
bool glyphInk(char c, std::int64_t col, std::int64_t row) {
    return (app::Glyph(c)[static_cast<std::size_t>(row)] & (0x10u >> col)) != 0;
}

TEST(Font, EveryPrintableCharacterHasItsOwnGlyph) {
    std::set<std::array<std::uint8_t, app::GlyphH>> seen;
    // 33 to 126 is printable ASCII without the space, which is blank by design and checked on its
    // own below.
    for (int c = 33; c <= 126; c++) {
        SCOPED_TRACE(std::string(1, static_cast<char>(c)));
        const auto g = app::Glyph(static_cast<char>(c));
        bool lit = false;
        for (std::uint8_t row : g) lit = lit || row != 0;
        EXPECT_TRUE(lit) << "blank glyph";
        // The insertion fails when an equal glyph is already in the set, which is how two
        // characters that look alike are found.
        EXPECT_TRUE(seen.insert(g).second) << "same glyph as another character";
    }
    for (std::uint8_t row : app::Glyph(' ')) EXPECT_EQ(row, 0);
    EXPECT_EQ(app::Glyph('\x01'), app::Glyph('?'));
    // 0x7F is the first code past the printable range, so it tests the upper edge of the fallback
    // to '?'.
    EXPECT_EQ(app::Glyph('\x7F'), app::Glyph('?'));
}

// Where each character of a text must land: its glyph's top left corner.
struct placed {
    char C;
    std::int64_t X, Y;
};

struct textCase {
    const char* Name;
    std::string Text;
    std::int64_t X, Y;
    std::vector<placed> Want;
};

TEST(DebugText, PlacesCharactersAndLines) {
    const std::vector<textCase> cases = {
        {"one line", "Ab1", 6, 6, {{'A', 6, 6}, {'b', 12, 6}, {'1', 18, 6}}},
        {"a line break returns to the first column", "AB\nC", 2, 3, {{'A', 2, 3}, {'B', 8, 3}, {'C', 2, 13}}},
        {"an empty line", "A\n\nB", 0, 0, {{'A', 0, 0}, {'B', 0, 20}}},
        {"a tab is one space, a carriage return nothing", "A\tB\r\nC", 0, 0, {{'A', 0, 0}, {'B', 12, 0}, {'C', 0, 10}}},
        {"a UTF-8 character is one '?'", "A\xC3\xA9Z", 0, 0, {{'A', 0, 0}, {'?', 6, 0}, {'Z', 12, 0}}},
        {"a control character is a '?'", "\x01", 1, 1, {{'?', 1, 1}}},
        {"each byte that is not UTF-8 is one '?'", "A\x80\xC0\xAFZ", 0, 0,
         {{'A', 0, 0}, {'?', 6, 0}, {'?', 12, 0}, {'?', 18, 0}, {'Z', 24, 0}}},
    };
    for (const textCase& c : cases) {
        SCOPED_TRACE(c.Name);
        video::Image img = paperImage(40, 40);
        app::DebugText(img, c.Text, c.X, c.Y, ink);
        video::Image want = paperImage(40, 40);
        for (const placed& p : c.Want)
            for (std::int64_t r = 0; r < app::GlyphH; r++)
                for (std::int64_t k = 0; k < app::GlyphW; k++)
                    if (glyphInk(p.C, k, r)) want.Set(p.X + k, p.Y + r, ink);
        // Comparing all the pixels also catches ink where no character belongs, not just ink that
        // is missing.
        EXPECT_EQ(img.Pix, want.Pix);
    }
}

TEST(DebugText, ClipsAtEveryEdge) {
    // Text hanging over each edge of a small image, with an origin that is
    // not (0, 0): the pixels inside are drawn, nothing outside is touched.
    struct clipCase {
        const char* Name;
        std::int64_t X, Y;
    };
    // Offsets from the image's own corner. At x 8 in an image 12 wide, the first character loses
    // its fifth column and the second starts at 14, wholly outside.
    constexpr clipCase cases[] = {
        {"left and top", -3, -4},
        {"right", 8, 2},
        {"bottom", 1, 7},
        {"far outside", -1000, 5000},
    };
    for (const clipCase& c : cases) {
        SCOPED_TRACE(c.Name);
        video::Image img = paperImage(12, 10);
        // From here on pixels are addressed from (100, 200), so the drawing and the reads below
        // both add that origin.
        img.X = 100;
        img.Y = 200;
        // The guard bytes follow the last pixel in the same vector, so a write a little past the
        // picture changes them and is seen at the end of the case.
        std::vector<std::uint8_t> guard(64, 0xAB);
        img.Pix.insert(img.Pix.end(), guard.begin(), guard.end());
        app::DebugText(img, "MW\nHH", 100 + c.X, 200 + c.Y, ink);
        for (std::int64_t y = 0; y < 10; y++) {
            for (std::int64_t x = 0; x < 12; x++) {
                // Which character covers this pixel, if any.
                const std::int64_t dx = x - c.X, dy = y - c.Y;
                bool lit = false;
                // The signs must be tested first: integer division rounds toward zero, so a dx of
                // -3 would otherwise count as column 0 of the text.
                if (dx >= 0 && dy >= 0 && dy / app::TextLineHeight < 2 && dx / app::TextAdvance < 2) {
                    const std::int64_t col = dx % app::TextAdvance, row = dy % app::TextLineHeight;
                    // Both lines of the text in one string, two characters each. With dx 7 and dy
                    // 12 the index is 1 * 2 + 1 = 3, the second H.
                    const char ch = "MWHH"[dy / app::TextLineHeight * 2 + dx / app::TextAdvance];
                    // The gaps between characters and lines stay paper; the row test also keeps
                    // glyphInk inside the glyph.
                    lit = col < app::GlyphW && row < app::GlyphH && glyphInk(ch, col, row);
                }
                EXPECT_EQ(img.Get(100 + x, 200 + y), lit ? ink : paper) << x << "," << y;
            }
        }
        EXPECT_TRUE(std::equal(guard.begin(), guard.end(), img.Pix.end() - 64)) << "wrote past the pixels";
    }
}

TEST(WrapText, BreaksAtSpacesAndInsideLongWords) {
    struct wrapCase {
        const char* Name;
        std::string Text;
        std::int64_t Columns;
        std::string Want;
    };
    // With 9 columns "one two" fits, but "three" would make 13 and "three four" is 10, hence three
    // lines. The four-byte case splits its literal before "c" because a hex escape would take that
    // letter as one more digit.
    const std::vector<wrapCase> cases = {
        {"fits: unchanged", "ROM set not found.\n\nPut it here.", 20, "ROM set not found.\n\nPut it here."},
        {"a line exactly full", "abcd efgh", 9, "abcd efgh"},
        {"breaks at the last space that fits", "one two three four", 9, "one two\nthree\nfour"},
        {"the spaces at a break are dropped", "ab   cd", 3, "ab\ncd"},
        {"a word longer than a line is broken", "audio: ALSA:Couldn'topenaudiodevice", 10,
         "audio: ALS\nA:Couldn't\nopenaudiod\nevice"},
        {"a long word fills the rest of a line", "a bcdefgh", 4, "a bc\ndefg\nh"},
        {"leading spaces stay", "  a.zip\n  b.zip", 8, "  a.zip\n  b.zip"},
        {"a UTF-8 character is one column", "\xC3\xA9\xC3\xA9\xC3\xA9 ab", 4, "\xC3\xA9\xC3\xA9\xC3\xA9\nab"},
        {"each byte that is not UTF-8 is one column", "\xC0\xAFx y", 3, "\xC0\xAFx\ny"},
        {"a four-byte character is one column, never split", "ab\xF0\x9F\x8E\xAE" "c", 3, "ab\xF0\x9F\x8E\xAE\nc"},
        {"a carriage return takes no room", "ab\r\ncd", 2, "ab\r\ncd"},
        {"one column", "abc d", 1, "a\nb\nc\nd"},
        {"no room at all counts as one column", "ab", 0, "a\nb"},
        {"empty", "", 5, ""},
    };
    for (const wrapCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(app::WrapText(c.Text, c.Columns), c.Want);
    }
}

TEST(WrapText, EveryLineFitsAndNoCharacterIsLost) {
    const std::string texts[] = {
        "audio: ALSA: Couldn't open audio device: No such file or directory",
        "Could not load the ROMs:\n/home/someone/a/very/long/path/that/goes/on/and/on/to/the/archive/quelbar.zip: "
        "the archive is damaged",
        std::string(200, 'x') + " " + std::string(3, 'y') + "\t\t" + std::string(60, 'z'),
    };
    for (const std::string& t : texts) {
        SCOPED_TRACE(t);
        for (std::int64_t cols : {1, 7, 51}) {
            const std::string w = app::WrapText(t, cols);
            std::size_t start = 0;
            // Visits the last line too, which has no break after it. An empty result, or one
            // ending in a break, still gives an empty line to check.
            for (std::size_t end; (end = w.find('\n', start)) != std::string::npos || start <= w.size(); start = end + 1) {
                // Without this, end + 1 would wrap round to 0 and the loop would start over
                // forever.
                if (end == std::string::npos) end = w.size();
                EXPECT_LE(app::TextColumns(std::string_view(w).substr(start, end - start)), cols);
            }
            // Wrapping may drop blanks and add line breaks, so both are left out of the
            // comparison. What remains must match in order as well as in number.
            std::string inkIn, inkOut;
            for (char ch : t) if (ch != ' ' && ch != '\t' && ch != '\n') inkIn += ch;
            for (char ch : w) if (ch != ' ' && ch != '\t' && ch != '\n') inkOut += ch;
            EXPECT_EQ(inkOut, inkIn);
        }
    }
}

// The ink of an image: its bounding box and the rows that have any.
struct inkBox {
    std::int64_t X0 = -1, Y0 = -1, X1 = -1, Y1 = -1;  // inclusive; -1: no ink
};

// Looks at rows y0 up to but not including y1. Anything but opaque black counts as ink, so a
// transparent pixel would too.
inkBox inkOf(const video::Image& img, std::int64_t y0, std::int64_t y1) {
    inkBox b;
    for (std::int64_t y = y0; y < y1; y++) {
        for (std::int64_t x = 0; x < img.W; x++) {
            if (img.Get(x, y) == video::RGBA{0, 0, 0, 255}) continue;
            // The -1 needs its own test, since a minimum with it would stay -1; the maximum below
            // can take it as it is.
            b.X0 = b.X0 < 0 ? x : std::min(b.X0, x);
            // Rows are scanned from the top, so the first one with ink is the top edge and the
            // last one seen is the bottom.
            b.Y0 = b.Y0 < 0 ? y : b.Y0;
            b.X1 = std::max(b.X1, x);
            b.Y1 = y;
        }
    }
    return b;
}

TEST(MessageScreen, EverythingInsideTheMarginsFooterAtTheBottom) {
    struct screenCase {
        const char* Name;
        std::string Message;
        std::int64_t H;  // the screen's height
    };
    // The last message has 39 breaks and so 40 lines; its height comes to 430, against 240 for
    // those that fit.
    const std::vector<screenCase> cases = {
        {"a short message", "ROM set not found.", 240},
        {"a line far too long", "audio: ALSA: Couldn't open audio device: No such file or directory", 240},
        {"one word far too long", std::string(400, 'W'), 240},
        {"more lines than fit: the screen grows", std::string(39, '\n') + "M", 12 + 41 * 10 + 8},
    };
    for (const screenCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const video::Image img = app::MessageScreen(c.Message, "Press Escape to close");
        ASSERT_EQ(img.W, app::MessageW);
        ASSERT_EQ(img.H, c.H);
        const std::int64_t footerTop = c.H - app::MessageMargin - app::GlyphH;
        // Ends above the footer so that the two are measured apart. If no text were drawn, Y0
        // would be -1 and fail the margin test.
        const inkBox text = inkOf(img, 0, footerTop - 2);
        EXPECT_GE(text.Y0, app::MessageMargin);
        EXPECT_GE(text.X0, app::MessageMargin);
        EXPECT_LT(text.X1, app::MessageW - app::MessageMargin) << "the text reaches into the right margin";
        const inkBox footer = inkOf(img, footerTop, c.H);
        EXPECT_EQ(footer.X0, app::MessageMargin) << "'P' starts the footer";
        EXPECT_EQ(footer.Y0, footerTop);
        EXPECT_EQ(footer.Y1, c.H - app::MessageMargin - 1) << "the descender of 'p' on the last row above the margin";
        // Every character of the message is drawn: the wrapped text on the
        // screen is the text drawn line by line.
        video::Image want = video::NewImage(img.W, img.H);
        // Every fourth byte is a pixel's alpha. Setting it makes the blank picture opaque black,
        // the background inkOf expects.
        for (std::size_t i = 3; i < want.Pix.size(); i += 4) want.Pix[i] = 255;
        // 51 is written out rather than worked out from the screen's constants, so a change to the
        // usable width shows up here. The 400 W's become seven full lines and one of 43.
        app::DebugText(want, app::WrapText(c.Message, 51), app::MessageMargin, app::MessageMargin, ink);
        app::DebugText(want, "Press Escape to close", app::MessageMargin, footerTop, ink);
        EXPECT_EQ(img.Pix, want.Pix);
    }
}

}  // namespace
