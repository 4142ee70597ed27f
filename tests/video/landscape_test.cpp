/*
 * Checks the landscape composition and the rectangle primitives beneath it pixel by pixel, against
 * expectations worked out in the tests. Source images are painted so that a pixel's colour encodes
 * its own coordinates, which lets a test compute what a destination pixel should hold from its
 * position alone. The composition is tested first as a whole and then in its separate steps,
 * followed by clipped copies, overlapping copies, shifted origins with padded rows, and rectangles
 * that leave the image. Destinations start from a known fill, so a missing write shows as well as
 * a stray one.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "video/video.h"

namespace {

using video::Image;
using video::RGBA;

// Every pixel different, and different between the two sources, so a pixel
// taken from the wrong place or the wrong image shows up.
RGBA fieldPixel(std::int64_t x, std::int64_t y) {
    // The casts keep the low eight bits, so coordinates stay distinct only up to 256 along an
    // axis; the largest pattern used here, 208x256, just fits.
    return {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 0x11, 0xF0};
}
RGBA hudPixel(std::int64_t x, std::int64_t y) {
    return {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 0x22, 0xE0};
}

Image pattern(std::int64_t w, std::int64_t h, RGBA (*f)(std::int64_t, std::int64_t)) {
    Image img = video::NewImage(w, h);
    for (std::int64_t y = 0; y < h; y++)
        for (std::int64_t x = 0; x < w; x++) img.Set(x, y, f(x, y));
    return img;
}

std::string at(std::int64_t x, std::int64_t y) {
    std::string s = "(";
    s += std::to_string(x);
    s += ", ";
    s += std::to_string(y);
    s += ")";
    return s;
}

// Where the score regions of the HUD image must land: destination rectangle
// and the HUD pixel shown at its top-left corner.
struct landing {
    const char* Name;
    std::int64_t X, Y, W, H;
    std::int64_t SX, SY;
};
// The rectangles don't overlap, and all lie in the side bars, left of column 108 or right of
// column 317. Their sources do overlap: HUD columns 64 to 71 appear in both the top left and the
// top middle scores.
constexpr std::array<landing, 6> landings{{
    {"top left scores", 8, 4, 72, 16, 0, 0},
    {"top middle scores", 323, 4, 88, 16, 64, 0},
    {"third row left", 32, 21, 16, 8, 24, 16},
    {"third row middle", 339, 21, 48, 8, 80, 16},
    {"top right scores", 331, 32, 64, 16, 144, 0},
    {"third row right", 355, 49, 16, 8, 168, 16},
}};

TEST(Landscape, EveryPixelComesFromItsPlace) {
    const Image field = pattern(208, 256, fieldPixel);
    const Image hud = pattern(208, 256, hudPixel);
    Image land = video::NewImage(426, 240);
    video::Fill(land, 0, 0, 426, 240, {9, 9, 9, 9});  // left-overs of an earlier draw
    video::Landscape(land, field, hud);

    for (std::int64_t y = 0; y < 240; y++) {
        for (std::int64_t x = 0; x < 426; x++) {
            RGBA want{0, 0, 0, 255};
            // The width divides as 108 + 1 + 208 + 1 + 108 = 426: bar, divider, field, divider,
            // bar.
            if (x == 108 || x == 317) {
                want = {30, 40, 90, 255};
            } else if (x >= 109 && x <= 316) {
                // Only 240 of the field's 256 rows fit, so its top 16 are dropped: landscape pixel
                // (109, 0) shows field pixel (0, 16), and (316, 239) shows (207, 255).
                want = fieldPixel(x - 109, y + 16);
            } else {
                // No break is needed, since at most one region claims a pixel; one that none
                // claims stays opaque black. For example (340, 22) lies in the third row middle
                // and wants HUD pixel (80 + 1, 16 + 1) = (81, 17).
                for (const landing& l : landings)
                    if (x >= l.X && x < l.X + l.W && y >= l.Y && y < l.Y + l.H)
                        want = hudPixel(l.SX + x - l.X, l.SY + y - l.Y);
            }
            ASSERT_EQ(land.Get(x, y), want) << "landscape pixel " << at(x, y);
        }
    }
}

TEST(Landscape, StepsDrawTheirOwnParts) {
    const Image field = pattern(208, 256, fieldPixel);
    Image land = video::NewImage(426, 240);
    video::frame(land, field);
    EXPECT_EQ(land.Get(0, 0), (RGBA{0, 0, 0, 255}));
    // The divider columns are still black at this point; their colour comes from the next step.
    EXPECT_EQ(land.Get(108, 10), (RGBA{0, 0, 0, 255}));
    EXPECT_EQ(land.Get(109, 0), fieldPixel(0, 16));
    EXPECT_EQ(land.Get(316, 239), fieldPixel(207, 255));
    EXPECT_EQ(land.Get(425, 239), (RGBA{0, 0, 0, 255}));

    video::dividers(land);
    for (std::int64_t y = 0; y < 240; y++) {
        EXPECT_EQ(land.Get(108, y), (RGBA{30, 40, 90, 255})) << y;
        EXPECT_EQ(land.Get(317, y), (RGBA{30, 40, 90, 255})) << y;
    }
    // The field columns touching each divider are read again, so a line drawn too wide on the
    // inner side would show.
    EXPECT_EQ(land.Get(109, 0), fieldPixel(0, 16));
    EXPECT_EQ(land.Get(316, 5), fieldPixel(207, 21));
}

struct clipCase {
    const char* Name;
    // The copy would cover destination columns DX to DX + W - 1, but may write only from First up
    // to, not including, End.
    std::int64_t SX, W, DX, First, End;
    std::int64_t WantFrom, WantTo;  // destination columns written, end exclusive
};

// Clipping on the left must also advance the source: with DX = -10 and W = 72, columns 0 to 61 are
// written and column 0 shows source column 10. Where nothing may be written, the wanted range is
// empty, 0 to 0.
TEST(ClipBlit, KeepsToTheColumnRange) {
    constexpr clipCase cases[] = {
        {"inside", 4, 10, 20, 0, 108, 20, 30},
        {"cut on the left", 0, 72, -10, 0, 108, 0, 62},
        {"cut on the right", 0, 20, 420, 318, 426, 420, 426},
        {"cut on both sides", 0, 100, 310, 318, 380, 318, 380},
        {"wholly right of the range", 0, 20, 430, 318, 426, 0, 0},
        {"wholly left of the range", 0, 20, 290, 318, 426, 0, 0},
        {"ends where the range begins", 0, 8, 310, 318, 426, 0, 0},
        {"zero width", 0, 0, 330, 318, 426, 0, 0},
    };
    const Image src = pattern(208, 4, hudPixel);
    constexpr RGBA untouched{1, 2, 3, 4};
    for (const clipCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Image dst = video::NewImage(426, 6);
        video::Fill(dst, 0, 0, 426, 6, untouched);
        // Source rows 1 and 2 go to destination rows 3 and 4, with spare rows around both, so a
        // wrong row or height shows too.
        video::clipBlit(dst, src, c.SX, 1, c.W, 2, c.DX, 3, c.First, c.End);
        for (std::int64_t y = 0; y < 6; y++) {
            for (std::int64_t x = 0; x < 426; x++) {
                const bool written = y >= 3 && y < 5 && x >= c.WantFrom && x < c.WantTo;
                const RGBA want = written ? hudPixel(c.SX + x - c.DX, 1 + y - 3) : untouched;
                ASSERT_EQ(dst.Get(x, y), want) << at(x, y);
            }
        }
    }
}

struct moveCase {
    const char* Name;
    std::int64_t SX, SY, W, H, DX, DY;
};

// Copies within one image, the rectangles overlapping in every direction: the
// result must be that of a copy from an untouched duplicate.
TEST(Blit, OverlappingCopyWithinOneImage) {
    // Moving down by one row shows the danger: copying from the top would overwrite row 3 before
    // it is read for row 4. All the rectangles stay inside the 20x16 image, so no clipping enters
    // into it.
    constexpr moveCase cases[] = {
        {"down by one row", 2, 2, 10, 8, 2, 3},
        {"up by one row", 2, 3, 10, 8, 2, 2},
        {"right by one column", 2, 2, 10, 8, 3, 2},
        {"left by one column", 3, 2, 10, 8, 2, 2},
        {"down and right", 1, 1, 12, 9, 4, 3},
        {"up and left", 4, 3, 12, 9, 1, 1},
        {"onto itself", 2, 2, 10, 8, 2, 2},
    };
    for (const moveCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Image img = pattern(20, 16, fieldPixel);
        const Image before = img;
        video::Blit(img, img, c.SX, c.SY, c.W, c.H, c.DX, c.DY);
        // Starting from the full picture rather than a blank one means the pixels outside the
        // moved rectangle are compared as well.
        Image want = before;
        video::Blit(want, before, c.SX, c.SY, c.W, c.H, c.DX, c.DY);
        for (std::int64_t y = 0; y < 16; y++)
            for (std::int64_t x = 0; x < 20; x++) ASSERT_EQ(img.Get(x, y), want.Get(x, y)) << at(x, y);
        // And the duplicate copy itself moved the right pixels.
        for (std::int64_t y = 0; y < c.H; y++)
            for (std::int64_t x = 0; x < c.W; x++)
                ASSERT_EQ(want.Get(c.DX + x, c.DY + y), fieldPixel(c.SX + x, c.SY + y)) << at(x, y);
    }
}

// Images need not start at (0, 0) nor have rows without gaps.
TEST(Blit, HonoursOriginAndStride) {
    Image src = video::NewImage(8, 8);
    src.X = 100;
    src.Y = 50;
    Image dst;
    dst.X = -4;
    dst.Y = 10;
    dst.W = 6;
    dst.H = 5;
    // The stride counts bytes: six pixels of four bytes, then a gap of 12, make 36 to a row.
    dst.Stride = 6 * 4 + 12;
    dst.Pix.assign(static_cast<std::size_t>(dst.Stride * dst.H), 0);
    for (std::int64_t y = 0; y < 8; y++)
        for (std::int64_t x = 0; x < 8; x++) src.Set(100 + x, 50 + y, fieldPixel(x, y));
    // Coordinates are absolute in both images: source (102, 51) is pattern pixel (2, 1), and the
    // copy covers destination columns -3 to -1 in rows 12 and 13. Columns -4 and 0, checked below,
    // are its immediate neighbours.
    video::Blit(dst, src, 102, 51, 3, 2, -3, 12);
    EXPECT_EQ(dst.Get(-3, 12), fieldPixel(2, 1));
    EXPECT_EQ(dst.Get(-1, 13), fieldPixel(4, 2));
    EXPECT_EQ(dst.Get(-4, 12), (RGBA{}));
    EXPECT_EQ(dst.Get(0, 12), (RGBA{}));
    // The gap at the end of each row stays as it was.
    for (std::int64_t y = 0; y < dst.H; y++)
        for (std::int64_t i = 24; i < dst.Stride; i++)
            EXPECT_EQ(dst.Pix[static_cast<std::size_t>(y * dst.Stride + i)], 0);
}

struct strayCase {
    const char* Name;
    std::int64_t X, Y, W, H;
};

// A rectangle reaching out of the image must not write past its buffer: the
// part inside is drawn, the rest is dropped.
TEST(Primitives, StrayRectanglesStayInsideTheImage) {
    constexpr strayCase cases[] = {
        {"past the right and bottom", 6, 5, 10, 10},
        {"before the left and top", -3, -2, 6, 5},
        {"wholly outside", 40, 40, 4, 4},
        {"negative size", 2, 2, -5, 3},
    };
    constexpr RGBA c{200, 100, 50, 255};
    for (const strayCase& s : cases) {
        SCOPED_TRACE(s.Name);
        Image img = video::NewImage(8, 7);
        video::Fill(img, s.X, s.Y, s.W, s.H, c);
        Image blit = video::NewImage(8, 7);
        const Image src = pattern(8, 7, fieldPixel);
        video::Blit(blit, src, 0, 0, s.W, s.H, s.X, s.Y);
        for (std::int64_t y = 0; y < 7; y++) {
            for (std::int64_t x = 0; x < 8; x++) {
                // This one test serves both primitives. For the rectangle at (-3, -2) of 6x5,
                // columns 0 to 2 and rows 0 to 2 remain, and the copy's pixel (0, 0) must come
                // from source (3, 2). A negative width makes the condition false everywhere.
                const bool in = x >= s.X && x < s.X + s.W && y >= s.Y && y < s.Y + s.H;
                ASSERT_EQ(img.Get(x, y), in ? c : RGBA{}) << at(x, y);
                ASSERT_EQ(blit.Get(x, y), in ? fieldPixel(x - s.X, y - s.Y) : RGBA{}) << at(x, y);
            }
        }
    }
    // A malformed image (buffer shorter than its rectangle) is left alone.
    Image bad = video::NewImage(8, 8);
    // An 8x8 image needs 256 bytes at four bytes a pixel. Even the two pixels that would fit in
    // these ten must not be drawn.
    bad.Pix.resize(10);
    video::Fill(bad, 0, 0, 8, 8, c);
    EXPECT_EQ(bad.Pix, std::vector<std::uint8_t>(10, 0));
}

}  // namespace
