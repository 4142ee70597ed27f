/*
 * Draws toasts with DrawToast onto images prefilled with a sentinel colour and probes single
 * pixels: black for the strip, yellow for the text, sentinel where nothing may be drawn. The cases
 * cover several canvas shapes, text wider than the image, and images too small for the strip.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "cabinet/overlay.h"
#include "support/canvas.h"
#include "video/image.h"

namespace {

constexpr video::RGBA sentinel = testimg::Sentinel;
constexpr video::RGBA yellow{255, 220, 60, 255};
constexpr video::RGBA black{0, 0, 0, 255};

struct toastCase {
    const char* Name;
    std::int64_t W, H;
    // Rows counted from the top, Top and Bottom both inside the strip. They hang from the lower
    // edge at H - 33, H - 23 and H - 30: 207, 217 and 210 for a height of 240.
    std::int64_t Top, Bottom, TextY;
};

constexpr toastCase toastCases[] = {
    {"landscape", 426, 240, 207, 217, 210},
    {"DIP screen", 384, 216, 183, 193, 186},
    {"portrait", 208, 256, 223, 233, 226},
};

TEST(Toast, StripAndTextOnEveryCanvas) {
    constexpr std::string_view text = "MACHINE RESET";  // 51 pixels wide
    for (const toastCase& c : toastCases) {
        SCOPED_TRACE(c.Name);
        video::Image img = testimg::Filled(c.W, c.H);
        cabinet::DrawToast(img, text);
        // Integer division drops the half pixel: (426 - 51) / 2 = 187, so the strip spans columns
        // 183 to 241.
        const std::int64_t x0 = (c.W - 51) / 2;
        EXPECT_EQ(img.Get(x0 - 4, c.Top), black);
        EXPECT_EQ(img.Get(x0 + 51 + 3, c.Bottom), black);
        EXPECT_EQ(img.Get(x0 - 5, c.Top), sentinel);
        EXPECT_EQ(img.Get(x0 + 51 + 4, c.Bottom), sentinel);
        EXPECT_EQ(img.Get(x0, c.Top - 1), sentinel);
        EXPECT_EQ(img.Get(x0, c.Bottom + 1), sentinel);
        EXPECT_EQ(img.Get(x0, c.TextY), yellow) << "M's top-left pixel";
        EXPECT_EQ(img.Get(x0 + 1, c.TextY), black) << "M's top row is #.#";
        EXPECT_EQ(img.Get(x0, c.TextY - 1), black);
        EXPECT_EQ(img.Get(x0, c.TextY + 5), black);
    }
}

TEST(Toast, WiderThanTheImageIsClipped) {
    // 200 characters, 799 pixels: x0 = (208 - 799) / 2 = -295, truncated
    // toward zero, so the 75th A starts at column 1 and column 0 is a gap.
    const std::string text(200, 'A');
    video::Image img = testimg::Filled(208, 256);
    cabinet::DrawToast(img, text);
    EXPECT_EQ(img.Get(0, 223), black);
    EXPECT_EQ(img.Get(207, 233), black);
    // Rounding down instead would give x0 = -296 and light this column.
    EXPECT_EQ(img.Get(0, 226), black);
    EXPECT_EQ(img.Get(1, 226), yellow);
    EXPECT_EQ(img.Get(3, 226), yellow);
    EXPECT_EQ(img.Get(4, 226), black);
    EXPECT_EQ(img.Get(0, 222), sentinel);
    EXPECT_EQ(img.Get(207, 234), sentinel);
}

TEST(Toast, TinyImagesDoNotCrash) {
    // At sizes 0, 1 and 5 the strip lies wholly above the image, so returning from the call is the
    // whole check.
    for (std::int64_t s : {0, 1, 5, 30}) {
        SCOPED_TRACE(s);
        video::Image img = testimg::Filled(s, s);
        cabinet::DrawToast(img, "QUELBAR+ ON");
        if (s == 30) {
            EXPECT_EQ(img.Get(0, 6), black) << "the strip, rows -3 to 7, below the text";
            EXPECT_EQ(img.Get(0, 8), sentinel);
        }
    }
}

}  // namespace
