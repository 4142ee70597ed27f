// The picture's styles: where each scaling puts the canvas on screens of
// every shape, the fill's evenly wide and sharp pixels, the tube's
// scanlines, grille and glow on a small known picture, and screens too
// small to show anything.
#include "video/look.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "video/video.h"

namespace {

using video::PictureStyle;
using video::Rect;
using video::Scaling;

// Red in the lowest byte: the destination's bytes are R, G, B, A on a
// little-endian machine, and the tests read the channels by shifting.
constexpr video::PixelFormat rgba{0, 8, 16, 0xFF000000u};

struct rgb {
    int R = 0, G = 0, B = 0;
};

// A destination of w x h pixels with stride pixels to a row, and what lies
// beyond each row's end marked, so that a write past it shows.
struct screen {
    std::int64_t W, H, Stride;
    std::vector<std::uint32_t> Pix;
    screen(std::int64_t w, std::int64_t h, std::int64_t stride = -1)
        : W(w), H(h), Stride(stride < 0 ? w : stride), Pix(static_cast<std::size_t>(std::max<std::int64_t>(1, Stride * h)), 0xDEADBEEFu) {}
    video::Target Target() { return {Pix.data(), W, H, Stride}; }
    std::uint32_t At(std::int64_t x, std::int64_t y) const { return Pix[static_cast<std::size_t>(y * Stride + x)]; }
    rgb RGB(std::int64_t x, std::int64_t y) const {
        const std::uint32_t v = At(x, y);
        return {static_cast<int>(v & 0xFF), static_cast<int>(v >> 8 & 0xFF), static_cast<int>(v >> 16 & 0xFF)};
    }
    int Sum(std::int64_t x, std::int64_t y) const {
        const rgb c = RGB(x, y);
        return c.R + c.G + c.B;
    }
};

// FNV-1a over the pixels' channels in the order R, G, B, A: the same
// number whatever the machine's byte order.
std::uint64_t hashOf(const screen& s) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::int64_t y = 0; y < s.H; y++)
        for (std::int64_t x = 0; x < s.W; x++)
            for (int shift = 0; shift < 32; shift += 8) {
                h ^= s.At(x, y) >> shift & 0xFF;
                h *= 0x100000001b3ull;
            }
    return h;
}

video::Image painted(std::int64_t w, std::int64_t h, video::RGBA c) {
    video::Image img = video::NewImage(w, h);
    video::Fill(img, 0, 0, w, h, c);
    return img;
}

// A canvas whose every pixel has its own colour, none black.
video::Image varied(std::int64_t w, std::int64_t h) {
    video::Image img = video::NewImage(w, h);
    for (std::int64_t y = 0; y < h; y++)
        for (std::int64_t x = 0; x < w; x++)
            img.Set(x, y, {static_cast<std::uint8_t>(x * 7 + 1), static_cast<std::uint8_t>(y * 13 + 2),
                           static_cast<std::uint8_t>(x * y + 3), 255});
    return img;
}

struct windowCase {
    const char* Name;
    std::int64_t CanvasW, CanvasH, W, H;
    Rect Integer, Fill;
};

// Both canvases on the screens people use, one smaller than either canvas
// and one between them.
constexpr windowCase windows[] = {
    {"landscape, 1278x720", 426, 240, 1278, 720, {0, 0, 1278, 720}, {0, 0, 1278, 720}},
    {"landscape, 1920x1080", 426, 240, 1920, 1080, {108, 60, 1704, 960}, {1, 0, 1917, 1080}},
    {"landscape, 800x600", 426, 240, 800, 600, {187, 180, 426, 240}, {0, 74, 800, 451}},
    {"landscape, 416x512: narrower, shrunk", 426, 240, 416, 512, {0, 138, 416, 234}, {0, 139, 416, 234}},
    {"landscape, 300x200: shrunk", 426, 240, 300, 200, {0, 15, 300, 169}, {0, 15, 300, 169}},
    {"landscape, 4096x2160", 426, 240, 4096, 2160, {131, 0, 3834, 2160}, {131, 0, 3834, 2160}},
    {"classic, 1278x720", 208, 256, 1278, 720, {431, 104, 416, 512}, {346, 0, 585, 720}},
    {"classic, 1920x1080", 208, 256, 1920, 1080, {544, 28, 832, 1024}, {521, 0, 878, 1080}},
    {"classic, 800x600", 208, 256, 800, 600, {192, 44, 416, 512}, {156, 0, 488, 600}},
    {"classic, 416x512: exactly twice", 208, 256, 416, 512, {0, 0, 416, 512}, {0, 0, 416, 512}},
    {"classic, 300x200: shrunk", 208, 256, 300, 200, {68, 0, 163, 200}, {68, 0, 163, 200}},
    {"classic, 4096x2160", 208, 256, 4096, 2160, {1216, 56, 1664, 2048}, {1170, 0, 1755, 2160}},
};

TEST(Composer, EachScalingPlacesTheCanvas) {
    for (const windowCase& c : windows) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(video::Placement(Scaling::Integer, c.CanvasW, c.CanvasH, c.W, c.H), c.Integer);
        const Rect f = video::Placement(Scaling::Fill, c.CanvasW, c.CanvasH, c.W, c.H);
        EXPECT_EQ(f, c.Fill);
        // Fill: one side filled, centred, the other side the nearest to the
        // canvas's aspect.
        EXPECT_TRUE(f.W == c.W || f.H == c.H);
        EXPECT_EQ(f.X, (c.W - f.W) / 2);
        EXPECT_EQ(f.Y, (c.H - f.H) / 2);
        if (f.W == c.W) {
            EXPECT_LE(std::abs(2 * f.H * c.CanvasW - 2 * c.CanvasH * c.W), c.CanvasW);
        } else {
            EXPECT_LE(std::abs(2 * f.W * c.CanvasH - 2 * c.CanvasW * c.H), c.CanvasH);
        }
    }
}

// The composed picture covers exactly the placed rectangle, black around it;
// without the look, "integer" gives the nearest-pixel scaler's pixels.
TEST(Composer, ComposedPicturesFillThePlacedRectangle) {
    video::Composer look;
    for (const windowCase& c : windows) {
        SCOPED_TRACE(c.Name);
        const video::Image canvas = varied(c.CanvasW, c.CanvasH);
        for (const Scaling s : {Scaling::Integer, Scaling::Fill}) {
            SCOPED_TRACE(std::string(video::NameOf(s)));
            const Rect r = s == Scaling::Integer ? c.Integer : c.Fill;
            screen got(c.W, c.H);
            look.Compose(canvas, got.Target(), rgba, {s, false});
            if (s == Scaling::Integer) {
                screen want(c.W, c.H);
                video::Scale(canvas, want.Target(), r, rgba);
                EXPECT_TRUE(got.Pix == want.Pix);
            }
            std::int64_t wrong = 0;
            for (std::int64_t y = 0; y < c.H; y++)
                for (std::int64_t x = 0; x < c.W; x++) {
                    const bool inside = x >= r.X && x < r.X + r.W && y >= r.Y && y < r.Y + r.H;
                    wrong += inside == (got.At(x, y) == 0xFF000000u);
                }
            EXPECT_EQ(wrong, 0);
        }
    }
}

// Fill magnifies by a whole factor and then smooths once: every source
// column (and row) comes out as wide as the next within half a device
// pixel (nearest-pixel at a fractional factor differs by a whole one),
// and between two of them lie at most two mixed device pixels (a smooth
// scale from the canvas itself would blur each edge over as many as the
// factor).
TEST(Composer, FillKeepsEverySourcePixelEquallyWideAndSharp) {
    struct fillCase {
        const char* Name;
        std::int64_t CanvasW, CanvasH, W, H;
        bool Across;  // columns, else rows
    };
    constexpr fillCase cases[] = {
        {"landscape columns at 1920x1080 (x4.5)", 426, 240, 1920, 1080, true},
        {"landscape rows at 1920x1080", 426, 240, 1920, 1080, false},
        {"landscape columns at 1000x600 (x2.35)", 426, 240, 1000, 600, true},
        {"landscape rows at 1600x1000 (x3.76)", 426, 240, 1600, 1000, false},
        {"classic rows at 1920x1080 (x4.22)", 208, 256, 1920, 1080, false},
        {"classic columns at 1278x720 (x2.81)", 208, 256, 1278, 720, true},
        {"classic columns at 300x480 (x1.44)", 208, 256, 300, 480, true},
    };
    video::Composer look;
    for (const fillCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each column (or row) in a channel of its own by its place mod 3:
        // a device pixel mixes at most two neighbours, so each channel of
        // it tells one source column's share.
        video::Image canvas = video::NewImage(c.CanvasW, c.CanvasH);
        for (std::int64_t y = 0; y < c.CanvasH; y++)
            for (std::int64_t x = 0; x < c.CanvasW; x++) {
                const std::int64_t ch = (c.Across ? x : y) % 3;
                canvas.Set(x, y, {static_cast<std::uint8_t>(ch == 0 ? 255 : 0), static_cast<std::uint8_t>(ch == 1 ? 255 : 0),
                                  static_cast<std::uint8_t>(ch == 2 ? 255 : 0), 255});
            }
        screen got(c.W, c.H);
        look.Compose(canvas, got.Target(), rgba, {Scaling::Fill, false});
        const Rect r = video::Placement(Scaling::Fill, c.CanvasW, c.CanvasH, c.W, c.H);
        const std::int64_t n = c.Across ? c.CanvasW : c.CanvasH, len = c.Across ? r.W : r.H;
        std::vector<double> width(static_cast<std::size_t>(n), 0);
        std::vector<int> mixed(static_cast<std::size_t>(n), 0);  // mixed device pixels by the edge after each source pixel
        for (std::int64_t i = 0; i < len; i++) {
            const rgb px = c.Across ? got.RGB(r.X + i, r.Y + r.H / 2) : got.RGB(r.X + r.W / 2, r.Y + i);
            const int v[3] = {px.R, px.G, px.B};
            // The source pixel under this one's centre, and the channel's
            // owner among it and its two neighbours.
            const std::int64_t mid = (2 * i + 1) * n / (2 * len);
            int shares = 0;
            std::int64_t first = -1;
            for (std::int64_t s = std::max<std::int64_t>(0, mid - 1); s <= std::min(n - 1, mid + 1); s++) {
                width[static_cast<std::size_t>(s)] += v[s % 3] / 255.0;
                if (v[s % 3] != 0 && shares++ == 0) first = s;
            }
            if (shares > 1) mixed[static_cast<std::size_t>(first)]++;
        }
        const auto [lo, hi] = std::minmax_element(width.begin(), width.end());
        EXPECT_LT(*hi - *lo, 0.5) << "narrowest " << *lo << ", widest " << *hi;
        EXPECT_LE(*std::max_element(mixed.begin(), mixed.end()), 2);
    }
}

// The look on a small known picture at three times its size: a dark row at
// the foot of each source row between two bright ones, a grille repeating
// every three columns across white, and a glow beside the bright block.
TEST(Composer, TheTubeOnASmallPicture) {
    video::Image canvas = painted(8, 6, {0, 0, 0, 255});
    video::Fill(canvas, 0, 0, 4, 3, {255, 255, 255, 255});  // white block, top left
    video::Fill(canvas, 4, 0, 4, 3, {200, 40, 40, 255});    // red block, top right
    video::Fill(canvas, 0, 3, 8, 1, {40, 160, 220, 255});   // a blue row
    video::Fill(canvas, 2, 4, 4, 2, {128, 128, 128, 255});  // grey, below; black around it
    video::Composer look;
    screen s(24, 18);
    look.Compose(canvas, s.Target(), rgba, {Scaling::Integer, true});

    // Rows 0 and 1 of the white block bright, row 2 darker, row 3 bright again.
    for (std::int64_t x = 0; x < 9; x++) {
        SCOPED_TRACE("column " + std::to_string(x));
        EXPECT_GT(s.Sum(x, 1), s.Sum(x, 2) + 40);
        EXPECT_GT(s.Sum(x, 3), s.Sum(x, 2) + 40);
        EXPECT_EQ(s.At(x, 3), s.At(x, 4));
        // Not a black bar: a bright colour fills much of the gap.
        EXPECT_GT(s.Sum(x, 2), s.Sum(x, 1) / 2);
    }
    // The grille across white: red, green, blue strongest in turn, every
    // three columns the same.
    for (std::int64_t x = 0; x < 9; x++) {
        SCOPED_TRACE("column " + std::to_string(x));
        const rgb c = s.RGB(x, 1);
        const int own[3] = {c.R, c.G, c.B};
        EXPECT_GT(own[x % 3], own[(x + 1) % 3]);
        EXPECT_GT(own[x % 3], own[(x + 2) % 3]);
        EXPECT_EQ(s.At(x, 1), s.At(x + 3, 1));
    }
    // The glow: the black pixels just right of the grey and under the blue
    // row's left end are lit a little; black far from anything bright is not.
    EXPECT_GT(s.Sum(18, 13), 0);
    EXPECT_EQ(s.Sum(0, 16), 0);
    EXPECT_EQ(s.RGB(0, 16).R, 0);

    EXPECT_EQ(hashOf(s), 0xaa59e4ad4fb26e21ull) << std::hex << hashOf(s);
}

// The scanlines follow the vertical factor: none up to twice the canvas's
// height, deeper at four times than at three.
TEST(Composer, ScanlinesDeepenWithTheFactor) {
    const video::Image white = painted(4, 4, {255, 255, 255, 255});
    struct depthCase {
        const char* Name;
        std::int64_t K;
        int Gap;  // the darkest row's loss against the brightest, in a channel's sum, at least
        int Most; // and at most
    };
    constexpr depthCase cases[] = {
        {"once: none", 1, 0, 0},
        {"twice: none", 2, 0, 0},
        {"three times: some", 3, 40, 90},
        {"four times: more", 4, 100, 200},
        {"six times: as much", 6, 100, 200},
    };
    video::Composer look;
    for (const depthCase& c : cases) {
        SCOPED_TRACE(c.Name);
        screen s(4 * c.K, 4 * c.K);
        look.Compose(white, s.Target(), rgba, {Scaling::Integer, true});
        int lo = 1000, hi = 0;
        for (std::int64_t y = 0; y < 4 * c.K; y++) {
            lo = std::min(lo, s.Sum(0, y));
            hi = std::max(hi, s.Sum(0, y));
        }
        EXPECT_GE(hi - lo, c.Gap);
        EXPECT_LE(hi - lo, c.Most);
    }
}

// What was composed before (another size, the look off) leaves nothing
// behind: the same call gives what a new Composer gives.
TEST(Composer, SizesAndOptionsChangeCleanly) {
    const video::Image land = varied(426, 240), up = varied(208, 256);
    struct step {
        const video::Image* Canvas;
        std::int64_t W, H;
        PictureStyle Opt;
    };
    const step steps[] = {
        {&land, 1920, 1080, {Scaling::Fill, true}},  {&land, 1278, 720, {Scaling::Fill, true}},
        {&up, 1278, 720, {Scaling::Fill, true}},     {&up, 1278, 720, {Scaling::Integer, false}},
        {&land, 1920, 1080, {Scaling::Fill, false}}, {&land, 1920, 1080, {Scaling::Fill, true}},
        {&land, 800, 600, {Scaling::Integer, true}},
    };
    video::Composer kept;
    for (const step& st : steps) {
        SCOPED_TRACE(std::to_string(st.Canvas->W) + " in " + std::to_string(st.W) + "x" + std::to_string(st.H) + ", " +
                     std::string(video::NameOf(st.Opt.Scale)) + (st.Opt.CRT ? " with the look" : ""));
        screen got(st.W, st.H), want(st.W, st.H);
        kept.Compose(*st.Canvas, got.Target(), rgba, st.Opt);
        video::Composer fresh;
        fresh.Compose(*st.Canvas, want.Target(), rgba, st.Opt);
        EXPECT_TRUE(got.Pix == want.Pix);
    }
}

// Screens with no room, a pixel or two, and rows with room to spare: every
// pixel of the screen is written, nothing past a row's end.
TEST(Composer, TinyAndEmptyScreens) {
    struct tinyCase {
        const char* Name;
        std::int64_t W, H, Stride;
    };
    constexpr tinyCase cases[] = {
        {"no pixels", 0, 0, 0},   {"no columns", 0, 5, 0}, {"no rows", 5, 0, 5},   {"one pixel", 1, 1, 1},
        {"two across", 2, 1, 2}, {"three down", 1, 3, 1}, {"3x2 in rows of 7", 3, 2, 7}, {"a strip", 640, 1, 640},
    };
    const video::Image land = varied(426, 240);
    video::Composer look;
    for (const tinyCase& c : cases) {
        for (const PictureStyle o : {PictureStyle{Scaling::Integer, false}, PictureStyle{Scaling::Integer, true},
                                    PictureStyle{Scaling::Fill, false}, PictureStyle{Scaling::Fill, true}}) {
            SCOPED_TRACE(std::string(c.Name) + ", " + std::string(video::NameOf(o.Scale)) + (o.CRT ? " with the look" : ""));
            screen s(c.W, c.H, c.Stride);
            look.Compose(land, s.Target(), rgba, o);
            for (std::int64_t y = 0; y < c.H; y++)
                for (std::int64_t x = 0; x < c.Stride; x++)
                    EXPECT_EQ(s.At(x, y) == 0xDEADBEEFu, x >= c.W) << x << ", " << y;
        }
    }
    // No destination at all, and a canvas with no pixels: nothing happens,
    // or the screen goes black.
    look.Compose(land, {nullptr, 0, 0, 0}, rgba, {});
    screen s(6, 4);
    look.Compose(video::Image{}, s.Target(), rgba, {Scaling::Fill, true});
    EXPECT_TRUE(std::all_of(s.Pix.begin(), s.Pix.end(), [](std::uint32_t v) { return v == 0xFF000000u; }));
}

TEST(Composer, ScalingNames) {
    EXPECT_EQ(video::ScalingNamed("integer"), Scaling::Integer);
    EXPECT_EQ(video::ScalingNamed("fill"), Scaling::Fill);
    for (const char* bad : {"", "Fill", "fit", "integer ", "stretch"}) EXPECT_FALSE(video::ScalingNamed(bad)) << bad;
    EXPECT_EQ(video::NameOf(Scaling::Fill), "fill");
    EXPECT_EQ(video::NameOf(Scaling::Integer), "integer");
}

}  // namespace
