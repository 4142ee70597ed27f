/*
 * Checks video::Scale against a slow model that works out one destination pixel at a time in
 * floating point. For each case the test draws a source picture, scales it into a buffer
 * pre-filled with a marker value, and compares that buffer with the model's, gaps between rows
 * included. A pixel that is misplaced, left undrawn or written past the row's width makes the two
 * buffers differ.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "video/look.h"

namespace {


// A canvas whose every pixel has its own colour, so that a pixel taken from
// the wrong place shows.
video::Image canvas(std::int64_t w, std::int64_t h) {
    // Red steps by 7 and green by 13; both are odd, so modulo 256 neither repeats within 256
    // columns or rows. The largest picture here is 208 by 256.
    video::Image img = video::NewImage(w, h);
    for (std::int64_t y = 0; y < h; y++)
        for (std::int64_t x = 0; x < w; x++)
            img.Set(x, y, {static_cast<std::uint8_t>(x * 7 + 1), static_cast<std::uint8_t>(y * 13 + 2),
                           static_cast<std::uint8_t>(x * y + 3), 255});
    return img;
}

// The destination, pixel by pixel: the source pixel under the pixel's centre
// where r covers it (the one before on an edge: ceil - 1), black elsewhere.
std::vector<std::uint32_t> reference(const video::Image& src, std::int64_t W, std::int64_t H, std::int64_t stride,
                                     const video::Rect& r, const video::PixelFormat& f) {
    // The marker stays in the stride - W words after a row, so Scale must leave them alone to
    // match.
    std::vector<std::uint32_t> out(static_cast<std::size_t>(stride * H), 0xDEADBEEF);
    for (std::int64_t y = 0; y < H; y++) {
        for (std::int64_t x = 0; x < W; x++) {
            std::uint32_t px = f.Opaque;
            // With an empty rectangle this is false everywhere, so the divisions by r.W and r.H
            // are not reached with zero.
            if (x >= r.X && x < r.X + r.W && y >= r.Y && y < r.Y + r.H) {
                // Shrinking 20 columns to 15, offset 1 has its centre at 1.5 * 20 / 15 = 2, the
                // edge between columns 1 and 2, and ceil(2) - 1 picks 1. At factor 3, offset 1
                // gives 0.5 and column 0.
                const auto sx = static_cast<std::int64_t>(std::ceil((static_cast<double>(x - r.X) + 0.5) *
                                                                    static_cast<double>(src.W) / static_cast<double>(r.W))) - 1;
                const auto sy = static_cast<std::int64_t>(std::ceil((static_cast<double>(y - r.Y) + 0.5) *
                                                                    static_cast<double>(src.H) / static_cast<double>(r.H))) - 1;
                const video::RGBA c = src.Get(sx, sy);
                px = static_cast<std::uint32_t>(c.R) << f.RShift | static_cast<std::uint32_t>(c.G) << f.GShift |
                     static_cast<std::uint32_t>(c.B) << f.BShift | f.Opaque;
            }
            out[static_cast<std::size_t>(y * stride + x)] = px;
        }
    }
    return out;
}

TEST(Scale, MatchesThePerPixelReference) {
    // One format has no opaque bits, the other sets its top byte, so the expected black differs
    // between them.
    constexpr video::PixelFormat xrgb{16, 8, 0, 0};
    constexpr video::PixelFormat abgr{0, 8, 16, 0xFF000000u};
    struct scaleCase {
        const char* Name;
        std::int64_t SrcW, SrcH, W, H, Stride;
        video::Rect R;
        video::PixelFormat F;
    };
    const scaleCase cases[] = {
        {"factor 1, centred", 10, 6, 14, 10, 14, {2, 2, 10, 6}, xrgb},
        {"factor 3 filling the window", 10, 6, 30, 18, 30, {0, 0, 30, 18}, xrgb},
        {"factor 2 with borders on all sides", 7, 5, 20, 16, 24, {3, 3, 14, 10}, abgr},
        {"different whole factors across and down", 4, 4, 12, 8, 12, {0, 0, 12, 8}, xrgb},
        {"shrunk to three quarters: centres on edges", 20, 12, 16, 10, 16, {0, 1, 15, 9}, xrgb},
        {"the program's shrunk portrait view", 208, 256, 300, 200, 300, {68, 0, 163, 200}, abgr},
        {"shrunk to a third", 30, 30, 12, 12, 12, {1, 1, 10, 10}, abgr},
        {"stretched by one and a half", 6, 4, 9, 6, 9, {0, 0, 9, 6}, xrgb},
        {"hanging over the top left corner", 8, 8, 10, 10, 10, {-5, -3, 16, 16}, xrgb},
        {"hanging over the bottom right corner", 8, 8, 10, 10, 11, {4, 6, 16, 16}, abgr},
        {"entirely outside", 8, 8, 10, 10, 10, {20, 0, 8, 8}, xrgb},
        {"nothing to cover", 8, 8, 10, 10, 10, {0, 0, 0, 0}, xrgb},
    };
    for (const scaleCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const video::Image src = canvas(c.SrcW, c.SrcH);
        std::vector<std::uint32_t> got(static_cast<std::size_t>(c.Stride * c.H), 0xDEADBEEF);
        video::Scale(src, {got.data(), c.W, c.H, c.Stride}, c.R, c.F);
        EXPECT_EQ(got, reference(src, c.W, c.H, c.Stride, c.R, c.F));
    }
}

}  // namespace
