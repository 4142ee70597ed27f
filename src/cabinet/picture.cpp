// The one way from a cabinet's picture to pixels a host shows, and between
// its logical screen and its canvas.
#include <algorithm>
#include <cmath>

#include "cabinet/platform.h"

namespace cabinet {

bool Picture::Plain() const { return Style == video::PictureStyle{}; }

video::Rect Picture::Covered() const {
    if (Canvas == nullptr) return {};
    return {static_cast<std::int64_t>(std::floor(X)), static_cast<std::int64_t>(std::floor(Y)),
            std::llround(static_cast<double>(Canvas->W) * Scale), std::llround(static_cast<double>(Canvas->H) * Scale)};
}

Point Picture::ToScreen(Point canvas) const { return {X + canvas.X * Scale, Y + canvas.Y * Scale}; }

std::pair<std::int64_t, std::int64_t> Picture::ToCanvas(std::int64_t x, std::int64_t y) const {
    if (Scale == 0) return {-1, -1};
    return {static_cast<std::int64_t>((static_cast<double>(x) - X) / Scale),
            static_cast<std::int64_t>((static_cast<double>(y) - Y) / Scale)};
}

Picture Picture::Unscaled() const {
    if (Canvas == nullptr) return {};
    return Fit(*Canvas, Canvas->W, Canvas->H);
}

void Painter::Paint(const Picture& p, const video::Target& dst, const video::PixelFormat& f) {
    static const video::Image none;
    const video::Image& c = p.Canvas ? *p.Canvas : none;
    // The plain picture is the one most windows show every frame: nearest
    // pixels into the covered rectangle, which the composer's integer
    // scaling gives too, at less cost.
    if (p.Plain()) {
        video::Scale(c, dst, p.Covered(), f);
    } else {
        composer.Compose(c, dst, f, p.Style);
    }
}

const video::Image& Painter::Paint(const Picture& p, std::int64_t W, std::int64_t H) {
    // R, G, B from the lowest byte up, then each pixel's bytes in memory
    // order whatever the processor's.
    constexpr video::PixelFormat rgb{0, 8, 16, 0};
    const auto n = static_cast<std::size_t>(std::max<std::int64_t>(W, 0) * std::max<std::int64_t>(H, 0));
    packed.resize(n);
    if (bytes.W != W || bytes.H != H) bytes = video::NewImage(std::max<std::int64_t>(W, 0), std::max<std::int64_t>(H, 0));
    if (n == 0) return bytes;
    Paint(p, {packed.data(), W, H, W}, rgb);
    std::uint8_t* o = bytes.Pix.data();
    for (std::size_t i = 0; i < n; i++, o += 4) {
        const std::uint32_t v = packed[i];
        o[0] = static_cast<std::uint8_t>(v);
        o[1] = static_cast<std::uint8_t>(v >> 8);
        o[2] = static_cast<std::uint8_t>(v >> 16);
        o[3] = 255;
    }
    return bytes;
}

}  // namespace cabinet
