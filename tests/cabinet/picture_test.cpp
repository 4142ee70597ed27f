// The one way from a picture to a host's pixels, and between the logical
// screen and the canvas.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cabinet/platform.h"

namespace {

// A canvas whose every pixel has its own colour, so that a pixel taken from
// the wrong place shows.
video::Image canvas(std::int64_t w, std::int64_t h) {
    video::Image img = video::NewImage(w, h);
    for (std::int64_t y = 0; y < h; y++)
        for (std::int64_t x = 0; x < w; x++)
            img.Set(x, y, {static_cast<std::uint8_t>(x * 7 + 1), static_cast<std::uint8_t>(y * 13 + 2),
                           static_cast<std::uint8_t>(x * y + 3), 255});
    return img;
}

// An image of w x h whose pixels nobody reads.
video::Image sized(std::int64_t w, std::int64_t h) {
    video::Image img;
    img.W = w;
    img.H = h;
    return img;
}

TEST(Place, WholePixelsForEveryPath) {
    struct placeCase {
        const char* Name;
        double Scale, X, Y;
        std::int64_t W, H;
        video::Rect Want;
    };
    constexpr placeCase cases[] = {
        {"whole factor, whole offsets", 2, 431, 104, 208, 256, {431, 104, 416, 512}},
        {"half-pixel offsets round down", 3, 0.5, 12.5, 426, 240, {0, 12, 1278, 720}},
        {"shrunk: the size rounds to nearest", 0.75, 0, 0.25, 426, 240, {0, 0, 320, 180}},
    };
    for (const placeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const video::Image img = sized(c.W, c.H);
        EXPECT_EQ((cabinet::Picture{&img, c.Scale, c.X, c.Y, {}}.Covered()), c.Want);
    }
    EXPECT_EQ((cabinet::Picture{nullptr, 2, 3, 4, {}}.Covered()), video::Rect{}) << "no canvas covers nothing";
}

// The landscape canvas in the window sizes people use: the placed picture
// always lies inside the window, and a whole factor covers whole pixels.
TEST(Place, FitStaysInsideTheWindow) {
    const video::Image land = video::NewImage(426, 240), up = video::NewImage(208, 256);
    for (const video::Image* c : {&land, &up}) {
        for (std::int64_t W : {100, 425, 426, 1278, 1279, 1366, 1920, 2560}) {
            for (std::int64_t H : {90, 239, 240, 720, 721, 768, 1080, 1440}) {
                SCOPED_TRACE(std::to_string(c->W) + " in " + std::to_string(W) + "x" + std::to_string(H));
                const cabinet::Picture p = cabinet::Fit(*c, W, H);
                const video::Rect r = p.Covered();
                EXPECT_GE(r.X, 0);
                EXPECT_GE(r.Y, 0);
                EXPECT_LE(r.X + r.W, W);
                EXPECT_LE(r.Y + r.H, H);
                if (p.Scale >= 1) {
                    EXPECT_EQ(r.W, c->W * static_cast<std::int64_t>(p.Scale));
                    EXPECT_EQ(r.H, c->H * static_cast<std::int64_t>(p.Scale));
                }
            }
        }
    }
}

// The video module's "integer" scaling is the cabinet's placement and the
// window programs' scaler: the same rectangle on every screen, and the same
// pixels on the screens people use, odd and shrunk ones too, so that the
// painter may take either for a plain picture.
TEST(Place, TheIntegerScalingAgrees) {
    const video::Image land = canvas(426, 240), up = canvas(208, 256);
    for (const video::Image* c : {&land, &up}) {
        for (std::int64_t W : {1, 100, 207, 300, 416, 425, 426, 800, 1278, 1279, 1366, 1920, 2560, 4096}) {
            for (std::int64_t H : {1, 90, 200, 239, 240, 512, 600, 720, 721, 768, 1080, 1440, 2160}) {
                SCOPED_TRACE(std::to_string(c->W) + " in " + std::to_string(W) + "x" + std::to_string(H));
                EXPECT_EQ(video::Placement(video::Scaling::Integer, c->W, c->H, W, H), cabinet::Fit(*c, W, H).Covered());
            }
        }
    }
    struct screenCase {
        std::int64_t W, H;
    };
    constexpr screenCase screens[] = {{1278, 720}, {1920, 1080}, {800, 600}, {416, 512}, {300, 200}, {4096, 2160},
                                      {1279, 721}, {1367, 769}, {425, 239}, {207, 255}, {101, 91}, {1, 1}};
    constexpr video::PixelFormat argb{16, 8, 0, 0xFF000000u};
    video::Composer composer;
    for (const video::Image* c : {&land, &up}) {
        for (const screenCase& s : screens) {
            SCOPED_TRACE(std::to_string(c->W) + " in " + std::to_string(s.W) + "x" + std::to_string(s.H));
            std::vector<std::uint32_t> program(static_cast<std::size_t>(s.W * s.H)), composed(program.size());
            video::Scale(*c, {program.data(), s.W, s.H, s.W}, cabinet::Fit(*c, s.W, s.H).Covered(), argb);
            composer.Compose(*c, {composed.data(), s.W, s.H, s.W}, argb, {video::Scaling::Integer, false});
            EXPECT_TRUE(program == composed);
        }
    }
}

// The painter against what each path drew before it: a plain picture is the
// nearest-pixel scaler into the covered rectangle, a styled one the
// composer's picture, in 32-bit pixels of any format and in RGBA bytes, on
// screens of odd sizes and smaller than the canvas.
TEST(Painter, EachFormatAndStyleAsThePathsDrewIt) {
    constexpr video::PixelFormat xrgb{16, 8, 0, 0}, argb{16, 8, 0, 0xFF000000u}, abgr{0, 8, 16, 0xFF000000u},
        bgrx{8, 16, 24, 0};
    struct paintCase {
        const char* Name;
        std::int64_t CW, CH, W, H;
        video::PictureStyle Style;
        video::PixelFormat Format;
    };
    constexpr paintCase cases[] = {
        {"plain, whole factor, a window's pixels", 43, 24, 129, 80, {}, xrgb},
        {"plain, odd screen, half-pixel borders", 43, 24, 131, 77, {}, argb},
        {"plain, the canvas at its own size", 43, 24, 43, 24, {}, abgr},
        {"plain, a screen smaller than the canvas", 43, 24, 30, 17, {}, bgrx},
        {"plain, one pixel", 43, 24, 1, 1, {}, xrgb},
        {"fill, odd screen", 43, 24, 101, 67, {video::Scaling::Fill, false}, argb},
        {"fill, smaller than the canvas", 43, 24, 21, 13, {video::Scaling::Fill, false}, abgr},
        {"integer with the tube", 43, 24, 129, 80, {video::Scaling::Integer, true}, xrgb},
        {"fill with the tube, odd screen", 43, 24, 157, 93, {video::Scaling::Fill, true}, bgrx},
        {"the tube, smaller than the canvas", 43, 24, 25, 15, {video::Scaling::Integer, true}, argb},
    };
    cabinet::Painter painter;
    for (const paintCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const video::Image cv = canvas(c.CW, c.CH);
        const cabinet::Picture p = cabinet::Fit(cv, c.W, c.H, c.Style);
        const auto n = static_cast<std::size_t>(c.W * c.H);
        std::vector<std::uint32_t> want(n, 0xDEADBEEF), got(n, 0xDEADBEEF);
        if (c.Style == video::PictureStyle{}) {
            video::Scale(cv, {want.data(), c.W, c.H, c.W}, p.Covered(), c.Format);
        } else {
            video::Composer composer;
            composer.Compose(cv, {want.data(), c.W, c.H, c.W}, c.Format, c.Style);
        }
        painter.Paint(p, {got.data(), c.W, c.H, c.W}, c.Format);
        EXPECT_TRUE(got == want);

        // The bytes a PNG or a browser's canvas takes: R, G, B, opaque.
        std::vector<std::uint32_t> rgb(n);
        video::Composer composer;
        if (c.Style == video::PictureStyle{}) {
            video::Scale(cv, {rgb.data(), c.W, c.H, c.W}, p.Covered(), {0, 8, 16, 0});
        } else {
            composer.Compose(cv, {rgb.data(), c.W, c.H, c.W}, {0, 8, 16, 0}, c.Style);
        }
        const video::Image& bytes = painter.Paint(p, c.W, c.H);
        ASSERT_EQ(bytes.W, c.W);
        ASSERT_EQ(bytes.H, c.H);
        ASSERT_EQ(bytes.Stride, c.W * 4);
        bool same = true;
        for (std::size_t i = 0; i < n && same; i++) {
            const std::uint8_t* b = bytes.Pix.data() + 4 * i;
            same = b[0] == (rgb[i] & 0xFF) && b[1] == (rgb[i] >> 8 & 0xFF) && b[2] == (rgb[i] >> 16 & 0xFF) && b[3] == 255;
        }
        EXPECT_TRUE(same);
    }
}

// A front end that magnifies the canvas itself gets it pixel for pixel,
// whatever the player's style, and black nowhere.
TEST(Painter, TheUnscaledCanvasIsTheCanvas) {
    const video::Image cv = canvas(37, 21);
    for (const video::PictureStyle style : {video::PictureStyle{}, video::PictureStyle{video::Scaling::Fill, true}}) {
        SCOPED_TRACE(style.CRT ? "fill and the tube" : "plain");
        const cabinet::Picture p = cabinet::Fit(cv, 4096, 4096, style).Unscaled();
        EXPECT_TRUE(p.Plain());
        cabinet::Painter painter;
        const video::Image& got = painter.Paint(p, cv.W, cv.H);
        EXPECT_TRUE(got.Pix == cv.Pix);
        std::vector<std::uint32_t> xrgb(static_cast<std::size_t>(cv.W * cv.H));
        painter.Paint(p, {xrgb.data(), cv.W, cv.H, cv.W}, {16, 8, 0, 0});
        bool same = true;
        for (std::int64_t y = 0; y < cv.H; y++)
            for (std::int64_t x = 0; x < cv.W; x++) {
                const video::RGBA c = cv.Get(x, y);
                same = same && xrgb[static_cast<std::size_t>(y * cv.W + x)] ==
                                   (std::uint32_t{c.R} << 16 | std::uint32_t{c.G} << 8 | c.B);
            }
        EXPECT_TRUE(same);
    }
    EXPECT_EQ(cabinet::Picture{}.Unscaled().Canvas, nullptr);
}

// The pointer's way there and back: a host whose front end shows the canvas
// hands over ToScreen of a canvas point, and the cabinet's ToCanvas of that
// whole screen pixel is the canvas pixel again, on the screens the page and
// the core draw for and on windows that leave whole borders; shrunk to half,
// every screen pixel comes back.
TEST(Picture, ThePointerGoesThereAndBack) {
    struct mapCase {
        const char* Name;
        std::int64_t CW, CH, W, H;
    };
    constexpr mapCase cases[] = {
        {"the core's screen, landscape", 426, 240, 426, 256},
        {"the core's screen, portrait", 208, 256, 426, 256},
        {"the core's screen, the switches", 384, 216, 426, 256},
        {"the page's screen, landscape", 426, 240, 4096, 4096},
        {"the page's screen, portrait", 208, 256, 4096, 4096},
        {"a window, factor three", 426, 240, 1278, 720},
        {"a window, factor two with borders", 208, 256, 1278, 720},
        {"odd sizes, whole borders", 37, 21, 115, 69},
    };
    for (const mapCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const video::Image cv = sized(c.CW, c.CH);
        const cabinet::Picture p = cabinet::Fit(cv, c.W, c.H);
        ASSERT_GE(p.Scale, 1);
        bool back = true;
        for (std::int64_t y = 0; y < c.CH; y++)
            for (std::int64_t x = 0; x < c.CW; x++)
                for (const double in : {0.0, 0.5, 0.99}) {
                    const cabinet::Point s = p.ToScreen({static_cast<double>(x) + in, static_cast<double>(y) + in});
                    const auto [cx, cy] = p.ToCanvas(static_cast<std::int64_t>(s.X), static_cast<std::int64_t>(s.Y));
                    back = back && cx == x && cy == y;
                }
        EXPECT_TRUE(back);
    }
    // Shrunk to half: each screen pixel maps to a canvas pixel that lies on it.
    const video::Image big = sized(426, 240);
    const cabinet::Picture small = cabinet::Fit(big, 213, 120);
    ASSERT_LT(small.Scale, 1);
    bool back = true;
    const video::Rect r = small.Covered();
    for (std::int64_t y = r.Y; y < r.Y + r.H; y++)
        for (std::int64_t x = r.X; x < r.X + r.W; x++) {
            const auto [cx, cy] = small.ToCanvas(x, y);
            const cabinet::Point s = small.ToScreen({static_cast<double>(cx), static_cast<double>(cy)});
            back = back && static_cast<std::int64_t>(s.X) == x && static_cast<std::int64_t>(s.Y) == y;
        }
    EXPECT_TRUE(back);
    EXPECT_EQ(cabinet::Picture{}.ToCanvas(5, 5), (std::pair<std::int64_t, std::int64_t>{-1, -1})) << "before any draw";
}

}  // namespace
