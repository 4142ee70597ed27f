#include "icongen/icon.h"

#include <cstdio>
#include <memory>

#include "assets/assets.h"
#include "board/board.h"
#include "board/gfx.h"

namespace icongen {
namespace {

// The scene in portrait tile rows, top to bottom, as the monitor shows it:
// a star-shaped enemy, the player's shot and the 2 x 2 ship, over space
// with stars of four kinds. Codes are the demo's (see demo/tiles.txt).
constexpr std::int64_t tiles = Side / 8;
constexpr std::uint8_t sceneFG[tiles][tiles] = {
    {0x00, 0x00, 0xA4, 0x00},
    {0x00, 0x88, 0x00, 0x00},
    {0x00, 0x80, 0x81, 0x00},
    {0x00, 0x82, 0x83, 0x00},
};
constexpr std::uint8_t sceneBG[tiles][tiles] = {
    {0x00, 0x01, 0x00, 0x00},
    {0x04, 0x00, 0x00, 0x02},
    {0x00, 0x00, 0x00, 0x03},
    {0x01, 0x00, 0x00, 0x00},
};

// Radius of the cut corners, in icon pixels.
constexpr double cornerRadius = 4;

bool cutAway(std::int64_t x, std::int64_t y) {
    auto off = [](std::int64_t v) {
        const double c = static_cast<double>(v) + 0.5;
        if (c < cornerRadius) return cornerRadius - c;
        if (c > Side - cornerRadius) return c - (Side - cornerRadius);
        return 0.0;
    };
    const double dx = off(x), dy = off(y);
    return dx * dx + dy * dy > cornerRadius * cornerRadius;
}

void put16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

}  // namespace

video::Image Draw(std::span<const std::uint8_t, 4096> bg, std::span<const std::uint8_t, 4096> fg,
                  std::span<const std::uint8_t, 512> prom) {
    static const assets::ROMs none{};
    // Large (two video pages and more), so it lives on the heap.
    auto b = std::make_unique<board::Board>(none);
    // The monitor is the raster turned a quarter clockwise: portrait tile
    // column c, row r is map row 25 - c, column r.
    for (std::int64_t r = 0; r < tiles; r++) {
        for (std::int64_t c = 0; c < tiles; c++) {
            const auto at = static_cast<std::size_t>((25 - c) * 32 + r);
            b->VRAM[0][at] = sceneFG[r][c];
            b->VRAM[0][0x800 + at] = sceneBG[r][c];
        }
    }
    const board::Gfx g = board::NewGfx(bg, fg, prom);
    auto raw = video::NewImage(256, 208), up = video::NewImage(208, 256);
    b->Render(g, raw);
    board::Rotate(raw, up);

    video::Image icon = video::NewImage(Side, Side);
    for (std::int64_t y = 0; y < Side; y++)
        for (std::int64_t x = 0; x < Side; x++)
            icon.Set(x, y, cutAway(x, y) ? video::RGBA{} : up.Get(x, y));
    return icon;
}

video::Image Scale(const video::Image& src, std::int64_t k) {
    video::Image out = video::NewImage(src.W * k, src.H * k);
    for (std::int64_t y = 0; y < out.H; y++)
        for (std::int64_t x = 0; x < out.W; x++) out.Set(x, y, src.Get(src.X + x / k, src.Y + y / k));
    return out;
}

std::string SVG(const video::Image& img) {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                    std::to_string(img.W) + "\" height=\"" + std::to_string(img.H) + "\" viewBox=\"0 0 " +
                    std::to_string(img.W) + " " + std::to_string(img.H) +
                    "\" shape-rendering=\"crispEdges\">\n";
    // One rectangle per run of equal pixels along a row keeps the file small.
    for (std::int64_t y = 0; y < img.H; y++) {
        for (std::int64_t x = 0; x < img.W;) {
            const video::RGBA c = img.Get(img.X + x, img.Y + y);
            std::int64_t n = 1;
            while (x + n < img.W && img.Get(img.X + x + n, img.Y + y) == c) n++;
            if (c.A != 0) {
                char fill[8];
                std::snprintf(fill, sizeof fill, "#%02x%02x%02x", c.R, c.G, c.B);
                s += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
                     std::to_string(n) + "\" height=\"1\" fill=\"" + fill + "\"/>\n";
            }
            x += n;
        }
    }
    return s + "</svg>\n";
}

std::vector<std::uint8_t> ICO(std::span<const std::int64_t> sides,
                              std::span<const std::vector<std::uint8_t>> pngs) {
    if (sides.size() != pngs.size() || sides.empty() || sides.size() > 0xFFFF) return {};
    for (std::int64_t s : sides)
        if (s < 1 || s > 256) return {};
    // Header, then one 16-byte entry per image, then the PNG files as they are.
    std::vector<std::uint8_t> out;
    put16(out, 0);  // reserved
    put16(out, 1);  // an icon, not a cursor
    put16(out, static_cast<unsigned>(sides.size()));
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * sides.size());
    for (std::size_t i = 0; i < sides.size(); i++) {
        // A side of 256 does not fit the byte and is written as 0.
        const auto side = static_cast<std::uint8_t>(sides[i] & 0xFF);
        out.push_back(side);
        out.push_back(side);
        out.push_back(0);  // no palette
        out.push_back(0);  // reserved
        put16(out, 1);     // colour planes
        put16(out, 32);    // bits per pixel
        put32(out, static_cast<std::uint32_t>(pngs[i].size()));
        put32(out, offset);
        offset += static_cast<std::uint32_t>(pngs[i].size());
    }
    for (const auto& p : pngs) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace icongen
