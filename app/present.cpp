#include "app/present.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace app {
namespace {

std::uint32_t pack(const std::uint8_t* p, const PixelFormat& f) {
    return static_cast<std::uint32_t>(p[0]) << f.RShift | static_cast<std::uint32_t>(p[1]) << f.GShift |
           static_cast<std::uint32_t>(p[2]) << f.BShift | f.Opaque;
}

// The source index under the centre of destination pixel i of n covering a
// source of len pixels, (i + 1/2) * len / n rounded down, in integers. A
// centre exactly on the edge between two source pixels takes the one
// before it, as the renderer's sampling in floating point does.
std::int64_t under(std::int64_t i, std::int64_t len, std::int64_t n) { return ((2 * i + 1) * len - 1) / (2 * n); }

// r lies inside dst and is a whole multiple of the source: every source
// row becomes one destination row, copied k - 1 times more.
void scaleWhole(const video::Image& src, const Target& dst, const Rect& r, const PixelFormat& f) {
    const std::int64_t kx = r.W / src.W, ky = r.H / src.H;
    for (std::int64_t sy = 0; sy < src.H; sy++) {
        std::uint32_t* row = dst.Pix + (r.Y + sy * ky) * dst.Stride + r.X;
        const std::uint8_t* s = src.Pix.data() + sy * src.Stride;
        std::uint32_t* d = row;
        for (std::int64_t sx = 0; sx < src.W; sx++, s += 4) {
            const std::uint32_t px = pack(s, f);
            for (std::int64_t i = 0; i < kx; i++) *d++ = px;
        }
        for (std::int64_t i = 1; i < ky; i++) {
            std::memcpy(row + i * dst.Stride, row, static_cast<std::size_t>(r.W) * sizeof(std::uint32_t));
        }
    }
}

void scaleAny(const video::Image& src, const Target& dst, const Rect& r, const PixelFormat& f, std::int64_t x0,
             std::int64_t x1, std::int64_t y0, std::int64_t y1) {
    for (std::int64_t y = y0; y < y1; y++) {
        const std::uint8_t* s = src.Pix.data() + under(y - r.Y, src.H, r.H) * src.Stride;
        std::uint32_t* d = dst.Pix + y * dst.Stride;
        for (std::int64_t x = x0; x < x1; x++) d[x] = pack(s + under(x - r.X, src.W, r.W) * 4, f);
    }
}

}  // namespace

Rect Place(const cabinet::Picture& p, std::int64_t w, std::int64_t h) {
    return {static_cast<std::int64_t>(std::floor(p.X)), static_cast<std::int64_t>(std::floor(p.Y)),
            std::llround(static_cast<double>(w) * p.Scale), std::llround(static_cast<double>(h) * p.Scale)};
}

void Scale(const video::Image& src, const Target& dst, const Rect& r, const PixelFormat& f) {
    const std::uint32_t black = f.Opaque;
    // The covered part of dst; empty when r misses it or there is nothing to show.
    std::int64_t x0 = std::clamp<std::int64_t>(r.X, 0, dst.W), x1 = std::clamp<std::int64_t>(r.X + r.W, 0, dst.W);
    std::int64_t y0 = std::clamp<std::int64_t>(r.Y, 0, dst.H), y1 = std::clamp<std::int64_t>(r.Y + r.H, 0, dst.H);
    if (src.W <= 0 || src.H <= 0 || r.W <= 0 || r.H <= 0) x0 = x1 = y0 = y1 = 0;
    for (std::int64_t y = 0; y < dst.H; y++) {
        std::uint32_t* d = dst.Pix + y * dst.Stride;
        if (y < y0 || y >= y1) {
            std::fill(d, d + dst.W, black);
            continue;
        }
        std::fill(d, d + x0, black);
        std::fill(d + x1, d + dst.W, black);
    }
    if (x0 == x1 || y0 == y1) return;
    const bool inside = x0 == r.X && x1 == r.X + r.W && y0 == r.Y && y1 == r.Y + r.H;
    if (inside && r.W % src.W == 0 && r.H % src.H == 0) {
        scaleWhole(src, dst, r, f);
    } else {
        scaleAny(src, dst, r, f, x0, x1, y0, y1);
    }
}

bool SoftwareRenderer(std::string_view rendererName, std::string_view glRenderer) {
    if (rendererName == "software") return true;
    if (rendererName.substr(0, 6) != "opengl") return false;  // "opengl", "opengles2", ...
    constexpr std::array<std::string_view, 5> rasterisers{"llvmpipe", "softpipe", "Software Rasterizer", "SWR",
                                                          "GDI Generic"};
    return std::any_of(rasterisers.begin(), rasterisers.end(),
                       [&](std::string_view r) { return glRenderer.find(r) != std::string_view::npos; });
}

}  // namespace app
