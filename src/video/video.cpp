#include "video/video.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace video {

namespace {

constexpr bool regionsFit() {
    for (std::size_t i = 0; i < HUDRegions.size(); i++) {
        const Region& r = HUDRegions[i];
        if (r.SX < 0 || r.SY < 0 || r.SX + r.W > PortW || r.SY + r.H > PortH) return false;
        // Every region lies inside its panel, so the clipping never bites.
        if (r.DX <= r.First || r.DX + r.W >= r.End || r.DY <= 0 || r.DY + r.H >= LandH) return false;
        for (std::size_t j = 0; j < i; j++) {
            const Region& o = HUDRegions[j];
            if (r.DX < o.DX + o.W && o.DX < r.DX + r.W && r.DY < o.DY + o.H && o.DY < r.DY + r.H)
                return false;
        }
    }
    return true;
}
static_assert(regionsFit(), "HUD regions must lie inside their panels without overlapping");
// The field, the panels and the dividers tile the frame without a gap, so
// that Panels and the field together rewrite every pixel.
static_assert(LeftDivider == FieldX - 1 && RightDivider == FieldX + PortW && FieldTop + LandH == PortH);

}  // namespace

void Fill(Image& img, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, RGBA c) {
    if (!img.Intact()) return;
    const std::int64_t x0 = std::max(x, img.X), x1 = std::min(x + w, img.X + img.W);
    const std::int64_t y0 = std::max(y, img.Y), y1 = std::min(y + h, img.Y + img.H);
    if (x0 >= x1 || y0 >= y1) return;
    std::uint8_t* first = img.At(x0, y0);
    for (std::int64_t i = 0; i < x1 - x0; i++) {
        first[i * 4 + 0] = c.R;
        first[i * 4 + 1] = c.G;
        first[i * 4 + 2] = c.B;
        first[i * 4 + 3] = c.A;
    }
    const auto n = static_cast<std::size_t>((x1 - x0) * 4);
    for (std::int64_t row = y0 + 1; row < y1; row++) std::memcpy(img.At(x0, row), first, n);
}

void Blit(Image& dst, const Image& src, std::int64_t sx, std::int64_t sy, std::int64_t w,
          std::int64_t h, std::int64_t dx, std::int64_t dy) {
    if (!dst.Intact() || !src.Intact()) return;
    // Cut the rectangle to the part that lies inside both images, moving the
    // source and the destination corner together.
    auto cut = [](std::int64_t& s, std::int64_t& d, std::int64_t& n, std::int64_t sLo, std::int64_t sHi,
                  std::int64_t dLo, std::int64_t dHi) {
        const std::int64_t lead = std::max({std::int64_t{0}, sLo - s, dLo - d});
        s += lead;
        d += lead;
        n = std::min({n - lead, sHi - s, dHi - d});
    };
    cut(sx, dx, w, src.X, src.X + src.W, dst.X, dst.X + dst.W);
    cut(sy, dy, h, src.Y, src.Y + src.H, dst.Y, dst.Y + dst.H);
    if (w <= 0 || h <= 0) return;
    const auto n = static_cast<std::size_t>(w * 4);
    // Within one image, a copy downwards must start at the bottom so that no
    // source row is overwritten before it has been read.
    if (&dst == &src && dy > sy) {
        for (std::int64_t i = h - 1; i >= 0; i--) std::memmove(dst.At(dx, dy + i), src.At(sx, sy + i), n);
    } else {
        for (std::int64_t i = 0; i < h; i++) std::memmove(dst.At(dx, dy + i), src.At(sx, sy + i), n);
    }
}

void clipBlit(Image& dst, const Image& src, std::int64_t sx, std::int64_t sy, std::int64_t w,
              std::int64_t h, std::int64_t dx, std::int64_t dy, std::int64_t firstCol,
              std::int64_t endCol) {
    if (dx < firstCol) {
        const std::int64_t d = firstCol - dx;
        sx += d;
        w -= d;
        dx = firstCol;
    }
    if (dx + w > endCol) w = endCol - dx;
    if (w > 0) Blit(dst, src, sx, sy, w, h, dx, dy);
}

void frame(Image& land, const Image& field) {
    Fill(land, 0, 0, LandW, LandH, Black);
    Blit(land, field, 0, FieldTop, PortW, LandH, FieldX, 0);
}

void dividers(Image& land) {
    Fill(land, LeftDivider, 0, 1, LandH, DividerColour);
    Fill(land, RightDivider, 0, 1, LandH, DividerColour);
}

void Panels(Image& land) {
    Fill(land, 0, 0, FieldX, LandH, Black);
    Fill(land, FieldX + PortW, 0, LandW - FieldX - PortW, LandH, Black);
    dividers(land);
}

void Landscape(Image& land, const Image& field, const Image& hud) {
    frame(land, field);
    for (const Region& r : HUDRegions) clipBlit(land, hud, r.SX, r.SY, r.W, r.H, r.DX, r.DY, r.First, r.End);
    dividers(land);
}

}  // namespace video
