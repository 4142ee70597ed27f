#include "app/present.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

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

// The destination, pixel by pixel: the source pixel under the pixel's centre
// where r covers it (the one before on an edge: ceil - 1), black elsewhere.
std::vector<std::uint32_t> reference(const video::Image& src, std::int64_t W, std::int64_t H, std::int64_t stride,
                                     const app::Rect& r, const app::PixelFormat& f) {
    std::vector<std::uint32_t> out(static_cast<std::size_t>(stride * H), 0xDEADBEEF);
    for (std::int64_t y = 0; y < H; y++) {
        for (std::int64_t x = 0; x < W; x++) {
            std::uint32_t px = f.Opaque;
            if (x >= r.X && x < r.X + r.W && y >= r.Y && y < r.Y + r.H) {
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
    constexpr app::PixelFormat xrgb{16, 8, 0, 0};
    constexpr app::PixelFormat abgr{0, 8, 16, 0xFF000000u};
    struct scaleCase {
        const char* Name;
        std::int64_t SrcW, SrcH, W, H, Stride;
        app::Rect R;
        app::PixelFormat F;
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
        app::Scale(src, {got.data(), c.W, c.H, c.Stride}, c.R, c.F);
        EXPECT_EQ(got, reference(src, c.W, c.H, c.Stride, c.R, c.F));
    }
}

TEST(Place, WholePixelsForEveryPath) {
    struct placeCase {
        const char* Name;
        cabinet::Picture P;
        std::int64_t W, H;
        app::Rect Want;
    };
    const placeCase cases[] = {
        {"whole factor, whole offsets", {nullptr, 2, 431, 104, {}}, 208, 256, {431, 104, 416, 512}},
        {"half-pixel offsets round down", {nullptr, 3, 0.5, 12.5, {}}, 426, 240, {0, 12, 1278, 720}},
        {"shrunk: the size rounds to nearest", {nullptr, 0.75, 0, 0.25, {}}, 426, 240, {0, 0, 320, 180}},
    };
    for (const placeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(app::Place(c.P, c.W, c.H), c.Want);
    }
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
                const app::Rect r = app::Place(p, c->W, c->H);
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
// window programs' scaler: the same rectangle on every screen, and on the
// screens people use the same pixels.
TEST(Place, TheIntegerLookAgrees) {
    const video::Image land = canvas(426, 240), up = canvas(208, 256);
    for (const video::Image* c : {&land, &up}) {
        for (std::int64_t W : {1, 100, 207, 300, 416, 425, 426, 800, 1278, 1279, 1366, 1920, 2560, 4096}) {
            for (std::int64_t H : {1, 90, 200, 239, 240, 512, 600, 720, 721, 768, 1080, 1440, 2160}) {
                SCOPED_TRACE(std::to_string(c->W) + " in " + std::to_string(W) + "x" + std::to_string(H));
                EXPECT_EQ(video::Placement(video::Scaling::Integer, c->W, c->H, W, H),
                          app::Place(cabinet::Fit(*c, W, H), c->W, c->H));
            }
        }
    }
    struct screenCase {
        std::int64_t W, H;
    };
    constexpr screenCase screens[] = {{1278, 720}, {1920, 1080}, {800, 600}, {416, 512}, {300, 200}, {4096, 2160}};
    constexpr app::PixelFormat argb{16, 8, 0, 0xFF000000u};
    video::Look look;
    for (const video::Image* c : {&land, &up}) {
        for (const screenCase& s : screens) {
            SCOPED_TRACE(std::to_string(c->W) + " in " + std::to_string(s.W) + "x" + std::to_string(s.H));
            std::vector<std::uint32_t> program(static_cast<std::size_t>(s.W * s.H)), looked(program.size());
            app::Scale(*c, {program.data(), s.W, s.H, s.W}, app::Place(cabinet::Fit(*c, s.W, s.H), c->W, c->H), argb);
            look.Compose(*c, {looked.data(), s.W, s.H, s.W}, argb, {video::Scaling::Integer, false});
            EXPECT_TRUE(program == looked);
        }
    }
}

TEST(SoftwareRenderer, Names) {
    struct rendererCase {
        const char* Name;
        const char* Renderer;
        const char* GL;
        bool Want;
    };
    constexpr rendererCase cases[] = {
        {"SDL's software renderer", "software", "", true},
        {"OpenGL on llvmpipe", "opengl", "llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"OpenGL ES on softpipe", "opengles2", "softpipe", true},
        {"OpenGL on Windows' own", "opengl", "GDI Generic", true},
        {"OpenGL on a graphics card", "opengl", "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6)", false},
        {"Direct3D", "direct3d11", "", false},
        {"Metal", "metal", "", false},
    };
    for (const rendererCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(app::SoftwareRenderer(c.Renderer, c.GL), c.Want);
    }
}

}  // namespace
