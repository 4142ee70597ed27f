#pragma once
// The device-independent half of presenting a picture: where it lands in
// whole device pixels, and a nearest-pixel scaler into 32-bit pixels for
// the paths that draw the window themselves. Every presentation path uses
// Place, so that the user sees the same pixels whichever one runs.
#include <cstdint>
#include <string_view>

#include "cabinet/platform.h"
#include "video/image.h"

namespace app {

struct Rect {
    std::int64_t X = 0, Y = 0, W = 0, H = 0;
    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// The device pixels a picture of a w x h canvas covers: its top left corner
// rounded down, its size rounded to the nearest pixel.
[[nodiscard]] Rect Place(const cabinet::Picture& p, std::int64_t w, std::int64_t h);

// Where the 8-bit channels go in a 32-bit destination pixel; Opaque is
// or-ed into every pixel (the alpha bits, where the format has them).
struct PixelFormat {
    int RShift = 16, GShift = 8, BShift = 0;
    std::uint32_t Opaque = 0;
};

// 32-bit pixels the caller owns; Stride counts pixels from one row to the next.
struct Target {
    std::uint32_t* Pix = nullptr;
    std::int64_t W = 0, H = 0, Stride = 0;
};

// Fills every pixel of dst: src scaled nearest-pixel into r, black around
// it. Each covered pixel shows the source pixel under its centre (the one
// before, when the centre lies on the edge between two), so a whole factor
// repeats every source pixel exactly k x k times. The parts of r outside dst
// are cut off. Allocates nothing.
void Scale(const video::Image& src, const Target& dst, const Rect& r, const PixelFormat& f);

// Whether a renderer draws on the processor: SDL's own software renderer, or
// OpenGL whose renderer string names a software rasteriser. There, drawing
// the window's pixels with Scale is much cheaper than going through the
// renderer.
[[nodiscard]] bool SoftwareRenderer(std::string_view rendererName, std::string_view glRenderer);

}  // namespace app
