#include "board/gfx.h"

#include <cstring>

#include "board/board.h"
#include "video/video.h"

namespace board {

namespace {

constexpr std::int64_t rawW = 256, rawH = 208;  // the board's own raster

// True when img's buffer holds its rectangle and the rectangle covers w x h
// pixels from (0, 0): only then may the renderer address every pixel it writes.
bool covers(const video::Image& img, std::int64_t w, std::int64_t h) {
    if (img.X > 0 || img.Y > 0 || img.X + img.W < w || img.Y + img.H < h) return false;
    return img.Intact();
}

// One channel of the colour output stage: a divider into 100 ohms, driven
// through 270 or 135 ohms (bl) and gated (bh). With the gate closed the drive
// is shunted by about one ohm, so the channel sits just above 0 V; that
// trace rounds away to 0 after normalising.
double channelVolts(bool bl, bool bh) {
    const double g = bl ? 1.0 / 270 : 1.0 / 135;
    const double r = bh ? 1 / g : 1 / (g + 1);
    return 5 * r / (r + 100);
}

std::uint32_t pixel(video::RGBA c) {
    const std::uint8_t bytes[4] = {c.R, c.G, c.B, 255};
    std::uint32_t p;
    std::memcpy(&p, bytes, 4);
    return p;
}

bool fieldHidden(std::uint8_t code) { return (code >= 0x01 && code <= 0x2F) || code == 0x7F; }

// The turned picture is drawn a tile column's 8 pixels at a time, so every
// rectangle taken from the portrait pictures starts and ends on a tile edge
// across its rows.
constexpr bool tileAligned(std::int64_t sx, std::int64_t w) { return sx % 8 == 0 && w % 8 == 0 && w > 0; }
constexpr bool regionsAligned() {
    for (const video::Region& r : video::HUDRegions)
        if (!tileAligned(r.SX, r.W) || r.SX + r.W > rawH || r.SY + r.H > rawW) return false;
    return true;
}
static_assert(regionsAligned() && tileAligned(0, video::PortW) && video::PortW == rawH && video::PortH == rawW);

// Draws the w x h rectangle at (sx, sy) of a portrait picture (the field's,
// or the HUD's over black) at (dx, dy) of dst, which must hold it. Portrait
// row sy + i is raw column sy + i, and portrait column sx + j raw line
// 207 - sx - j, so each destination row walks up one raw column: a tile
// column at a time, bottom row first, just as Gfx::Columns lays them out.
// The background scrolls along the raw lines, so on a turned row it is a
// single other raw column.
void turned(const Board& b, const Gfx& g, bool hud, std::int64_t sx, std::int64_t sy, std::int64_t w,
            std::int64_t h, video::Image& dst, std::int64_t dx, std::int64_t dy) {
    const std::array<std::uint8_t, 4096>& p = b.VRAM[b.Page & 1];
    const unsigned bank = b.PalBank & 1u;
    const std::uint32_t* cols = g.Columns.data();
    const std::uint32_t black = pixel({0, 0, 0, 255});
    const std::uint32_t blacks[8] = {black, black, black, black, black, black, black, black};
    const std::size_t firstTile = static_cast<std::size_t>(rawH - 1 - sx) / 8;  // tile row of column sx
    const std::size_t tiles = static_cast<std::size_t>(w / 8);

    for (std::int64_t i = 0; i < h; i++) {
        const auto x = static_cast<unsigned>(sy + i);
        const unsigned c = x >> 3, k = x & 7;
        const unsigned xb = (x + b.Scroll) & 255u;
        const unsigned cb = xb >> 3, kb = xb & 7;
        // The field leaves the score codes of the third portrait row to the
        // side panels.
        const bool hide = !hud && c == 2;
        std::uint8_t* out = dst.At(dx, dy + i);
        for (std::size_t t = 0; t < tiles; t++, out += sizeof(std::uint32_t[8])) {
            const std::size_t row = (firstTile - t) * 32;
            std::uint8_t code = p[row + c];
            if (hide && fieldHidden(code)) code = 0;
            const std::uint32_t* fg = cols + columnAt(1, bank, code, k);
            const std::uint32_t* bg = hud ? blacks : cols + columnAt(0, bank, p[0x800 + row + cb], kb);
            // Both columns read whole and merged with masks rather than
            // branches: tile pixels are too irregular to predict, and this
            // way the eight go as vectors.
            std::uint32_t px[8], under[8];
            std::memcpy(px, fg, sizeof px);
            std::memcpy(under, bg, sizeof under);
            for (std::size_t j = 0; j < 8; j++) px[j] |= under[j] & (0u - static_cast<std::uint32_t>(px[j] == 0));
            std::memcpy(out, px, sizeof px);
        }
    }
}

}  // namespace

void decode(std::span<const std::uint8_t, 4096> rom, Tiles& dst) {
    for (std::size_t t = 0; t < 256; t++) {
        for (std::size_t r = 0; r < 8; r++) {
            const unsigned p0 = rom[t * 8 + r];
            const unsigned p1 = rom[2048 + t * 8 + r];
            // Bit 0 is the leftmost pixel of the row.
            for (unsigned k = 0; k < 8; k++)
                dst[t][r * 8 + k] = static_cast<std::uint8_t>(((p1 >> k) & 1) << 1 | ((p0 >> k) & 1));
        }
    }
}

void BuildColumns(Gfx& g) {
    g.Columns.assign(columnsSize, 0);
    for (unsigned layer = 0; layer < 2; layer++) {
        const Tiles& tiles = layer == 0 ? g.BG : g.FG;
        for (unsigned bank = 0; bank < 2; bank++) {
            for (unsigned code = 0; code < 256; code++) {
                const std::size_t colours = bank * 64 + layer * 32 + (code >> 5) * 4;
                for (unsigned k = 0; k < 8; k++) {
                    std::uint32_t* col = &g.Columns[columnAt(layer, bank, code, k)];
                    for (unsigned i = 0; i < 8; i++) {
                        const std::uint8_t v = tiles[code][(7 - i) * 8 + k];
                        // Foreground value 0 is see-through: it stays 0.
                        if (layer == 0 || v != 0) col[i] = pixel(g.Palette[colours + v]);
                    }
                }
            }
        }
    }
}

Gfx NewGfx(std::span<const std::uint8_t, 4096> bg, std::span<const std::uint8_t, 4096> fg,
           std::span<const std::uint8_t, 512> prom) {
    Gfx g;
    decode(bg, g.BG);
    decode(fg, g.FG);

    // Red, green and blue take PROM bits 0, 2 and 1.
    constexpr unsigned channelBit[3] = {0, 2, 1};
    double volts[256][3];
    double vmin = 1e9, vmax = -1e9;
    for (unsigned i = 0; i < 256; i++) {
        // The colour group drives the low address bits, the pixel value the
        // next two; layer and bank keep their places. Bit 7 is not wired.
        const unsigned a = (i & 0x60) | ((i & 3) << 3) | ((i >> 2) & 7);
        const unsigned lo = prom[a], hi = prom[256 + a];
        for (unsigned c = 0; c < 3; c++) {
            const unsigned bit = channelBit[c];
            const double v = channelVolts((lo >> bit) & 1, (hi >> bit) & 1);
            volts[i][c] = v;
            if (v < vmin) vmin = v;
            if (v > vmax) vmax = v;
        }
    }
    for (unsigned i = 0; i < 256; i++) {
        std::uint8_t ch[3] = {0, 0, 0};
        // With a single level everywhere (a blank PROM) there is no range to
        // stretch: the palette stays black rather than dividing by zero.
        if (vmax > vmin)
            for (unsigned c = 0; c < 3; c++)
                ch[c] = static_cast<std::uint8_t>((volts[i][c] - vmin) / (vmax - vmin) * 255 + 0.5);
        g.Palette[i] = {ch[0], ch[1], ch[2], 255};
    }
    BuildColumns(g);
    return g;
}

void Rotate(const video::Image& src, video::Image& dst) {
    if (!covers(src, rawW, rawH) || !covers(dst, rawH, rawW)) return;
    // Destination row y is source column y read from the bottom line up.
    // Walking whole columns would touch a new cache line per pixel, so the
    // turn goes by 8x8 blocks: eight short source rows in, eight out.
    for (std::int64_t by = 0; by < rawH; by += 8) {
        for (std::int64_t bx = 0; bx < rawW; bx += 8) {
            std::uint32_t block[8][8];
            for (std::int64_t j = 0; j < 8; j++) std::memcpy(block[j], src.At(bx, by + j), sizeof block[j]);
            for (std::int64_t i = 0; i < 8; i++) {
                std::uint32_t out[8];
                for (std::int64_t j = 0; j < 8; j++) out[7 - j] = block[j][i];
                std::memcpy(dst.At(rawH - 8 - by, bx + i), out, sizeof out);
            }
        }
    }
}

void RenderLandscape(const Board& b, const Gfx& g, video::Image& land) {
    if (g.Columns.size() != columnsSize || !covers(land, video::LandW, video::LandH)) return;
    turned(b, g, false, 0, video::FieldTop, video::PortW, video::LandH, land, video::FieldX, 0);
    for (const video::Region& r : video::HUDRegions) turned(b, g, true, r.SX, r.SY, r.W, r.H, land, r.DX, r.DY);
}

void Board::render(const Gfx& g, video::Image& img, bool hud, bool field) const {
    if (!covers(img, rawW, rawH)) return;
    const std::array<std::uint8_t, 4096>& p = VRAM[Page & 1];
    const unsigned bank = (PalBank & 1u) * 64;
    const unsigned s = Scroll;

    // This bank's 64 colours as ready-made pixels.
    std::uint32_t pal[64];
    for (unsigned i = 0; i < 64; i++) pal[i] = pixel(g.Palette[bank + i]);

    // The background line is built unscrolled and twice over, so that the
    // scrolled line is one contiguous run starting at the scroll offset.
    std::uint32_t back[2 * rawW];
    if (hud)
        for (std::uint32_t& px : back) px = pixel({0, 0, 0, 255});
    const std::uint32_t* scrolled = hud ? back : back + s;
    std::uint32_t line[rawW];

    for (std::int64_t y = 0; y < rawH; y++) {
        const std::size_t tileRow = static_cast<std::size_t>(y >> 3) * 32;
        const std::size_t r = static_cast<std::size_t>(y & 7) * 8;

        if (!hud) {
            for (std::size_t c = 0; c < 32; c++) {
                const std::uint8_t code = p[0x800 + tileRow + c];
                const std::uint8_t* q = &g.BG[code][r];
                const std::uint32_t* colours = pal + (code >> 5) * 4;
                for (std::size_t k = 0; k < 8; k++) back[c * 8 + k] = colours[q[k]];
            }
            std::memcpy(back + rawW, back, sizeof line);
        }

        for (std::size_t c = 0; c < 32; c++) {
            std::uint8_t code = p[tileRow + c];
            // The field leaves the score codes of the third portrait row to
            // the side panels.
            if (field && c == 2 && fieldHidden(code)) code = 0;
            const std::uint8_t* q = &g.FG[code][r];
            const std::uint32_t* colours = pal + 32 + (code >> 5) * 4;
            const std::uint32_t* under = scrolled + c * 8;
            // A select rather than a branch: tile pixels are too irregular
            // to predict.
            for (std::size_t k = 0; k < 8; k++) line[c * 8 + k] = q[k] != 0 ? colours[q[k]] : under[k];
        }
        std::memcpy(img.At(0, y), line, sizeof line);
    }
}

}  // namespace board
