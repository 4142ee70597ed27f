#include "video/look.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace video {
namespace {

// The look's strengths, in 256ths. Between two scanlines a beam keeps
// 256 - scanDepth of its own colour at full strength, and the rest is made
// of what a bright colour spills into the gap (bloom of 256 would be all of
// a full channel); the grille dims the two channels a column does not carry
// by maskDim; a channel above glowFrom lights its darker neighbours.
constexpr std::uint32_t scanDepth = 168;
constexpr std::uint16_t bloom = 200;
constexpr std::uint32_t maskDim = 36;
constexpr int glowFrom = 96;
constexpr int glowGain = 2;  // in 64ths of 16 times the blur

std::uint32_t pack(const std::uint8_t* p, const PixelFormat& f) {
    return static_cast<std::uint32_t>(p[0]) << f.RShift | static_cast<std::uint32_t>(p[1]) << f.GShift |
           static_cast<std::uint32_t>(p[2]) << f.BShift | f.Opaque;
}

// The source index under the centre of destination pixel i of n covering a
// source of len pixels, (i + 1/2) * len / n rounded down, in integers. A
// centre exactly on the edge between two source pixels takes the one
// before it, as the renderer's sampling in floating point does.
std::int64_t under(std::int64_t i, std::int64_t len, std::int64_t n) { return ((2 * i + 1) * len - 1) / (2 * n); }

// Two packed pixels mixed byte by byte, b weighing w of 256. Each byte's
// sum stays below 65536, so the bytes never carry into each other.
std::uint32_t blend(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
    const std::uint32_t v = 256 - w;
    const std::uint32_t rb = ((a & 0x00FF00FFu) * v + (b & 0x00FF00FFu) * w + 0x00800080u) >> 8 & 0x00FF00FFu;
    const std::uint32_t ag = ((a >> 8 & 0x00FF00FFu) * v + (b >> 8 & 0x00FF00FFu) * w + 0x00800080u) & 0xFF00FF00u;
    return rb | ag;
}

// The same mix over n pixels, a weighing wa of 256, byte by byte: the
// compiler turns it into vector instructions.
void mixBytes(std::uint32_t* out, const std::uint32_t* a, const std::uint32_t* b, std::uint32_t wa, std::int64_t n) {
    auto* o = reinterpret_cast<std::uint8_t*>(out);
    const auto* x = reinterpret_cast<const std::uint8_t*>(a);
    const auto* y = reinterpret_cast<const std::uint8_t*>(b);
    const auto w0 = static_cast<std::uint16_t>(wa), w1 = static_cast<std::uint16_t>(256 - wa);
    // The sum fits 16 bits; said so, the products go in 16-bit lanes.
    for (std::int64_t i = 0; i < 4 * n; i++)
        o[i] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(x[i] * w0 + y[i] * w1 + 128) >> 8);
}

// A scanline's n bytes: the beam's colours a weighing wa of 256, the rest
// what they keep between scanlines, b, never more than a. One product a
// byte: the vector instructions of the oldest processors this runs on
// multiply eight at a time.
void beamBytes(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b, std::uint16_t wa, std::size_t n) {
    for (std::size_t i = 0; i < n; i++)
        out[i] = static_cast<std::uint8_t>(b[i] + (static_cast<std::uint16_t>((a[i] - b[i]) * wa) >> 8));
}

// The same for a row between two source rows: a0 and a1 mixed (a1
// weighing w), b0 and b1 alike, then the scanline.
void beamBetween(std::uint8_t* out, const std::uint8_t* a0, const std::uint8_t* a1, const std::uint8_t* b0,
                 const std::uint8_t* b1, std::uint16_t w, std::uint16_t wa, std::size_t n) {
    const auto v = static_cast<std::uint16_t>(256 - w);
    for (std::size_t i = 0; i < n; i++) {
        const auto a = static_cast<std::uint16_t>(static_cast<std::uint16_t>(a0[i] * v + a1[i] * w + 128) >> 8);
        const auto b = static_cast<std::uint16_t>(static_cast<std::uint16_t>(b0[i] * v + b1[i] * w + 128) >> 8);
        out[i] = static_cast<std::uint8_t>(b + (static_cast<std::uint16_t>((a - b) * wa) >> 8));
    }
}

// n bytes x through the grille g into a, and what each keeps between
// scanlines into b: its share sp of itself, squared, so that a bright
// channel keeps much and a dim one little, or all of it by k. In 16-bit
// arithmetic, which the compiler keeps in vector registers: every product
// stays below 65536.
void throughGrille(std::uint8_t* a, std::uint8_t* b, const std::uint8_t* x, const std::uint16_t* g,
                   const std::uint16_t* sp, const std::uint16_t* k, std::size_t n) {
    const auto low = [](int v) { return static_cast<std::uint16_t>(v); };
    for (std::size_t i = 0; i < n; i++) {
        const std::uint16_t v = low(x[i] * g[i]) >> 8;
        const std::uint16_t part = low((low(v * sp[i]) >> 8) + k[i]);
        a[i] = static_cast<std::uint8_t>(v);
        b[i] = static_cast<std::uint8_t>(low(v * part) >> 8);
    }
}

// How strongly the look shows at a factor of len / n, in 256ths: not at all
// up to 2 (a scanline there would take every other row of a pixel), fully
// from 4.
std::uint32_t strength(std::int64_t len, std::int64_t n) {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>((len - 2 * n) * 256 / (2 * n), 0, 256));
}

// Nearest-pixel taps for the covered positions first.. of a source of n
// pixels spread over len.
template <class Tap>
void nearestTaps(std::vector<Tap>& out, std::int64_t first, std::int64_t n, std::int64_t len) {
    for (std::size_t i = 0; i < out.size(); i++)
        out[i] = {static_cast<std::int32_t>(under(first + static_cast<std::int64_t>(i), n, len)), 0, 0};
}

// The sharp taps: the source magnified m times nearest-pixel, then sampled
// linearly at the centre of each of len pixels. Only where a sample falls
// between two magnified pixels of different source pixels does it mix
// them (once or twice at an edge), so that every source pixel keeps the
// same width and its edges stay sharp.
template <class Tap>
void smoothTaps(std::vector<Tap>& out, std::int64_t first, std::int64_t n, std::int64_t m, std::int64_t len) {
    const std::int64_t big = n * m;
    for (std::size_t i = 0; i < out.size(); i++) {
        const std::int64_t c = first + static_cast<std::int64_t>(i);
        // (c + 1/2) * big / len - 1/2, in 256ths of a magnified pixel.
        const std::int64_t num = (2 * c + 1) * big * 256 - 256 * len;
        const std::int64_t u = num <= 0 ? 0 : num / (2 * len);
        std::int64_t at = u >> 8;
        std::uint32_t frac = static_cast<std::uint32_t>(u & 255);
        if (at >= big - 1) {
            at = big - 1;
            frac = 0;
        }
        const auto s0 = static_cast<std::int32_t>(at / m);
        const auto s1 = static_cast<std::int32_t>(std::min(at + 1, big - 1) / m);
        out[i] = {s0, s1, s0 == s1 ? 0 : frac};
    }
}

// The beam's weight in covered row c of a picture len rows high made of n
// source rows: the gap between two scanlines is centred on the last device
// row of each source row (at a whole factor, one row of each source row
// darkens) and fades over a pixel and a half. In units of 1/(2n) of a
// device row, so that everything stays in integers.
std::uint16_t beamAt(std::int64_t c, std::int64_t n, std::int64_t len, std::uint32_t strong) {
    const std::int64_t period = 2 * len;
    const std::int64_t at = (2 * c + 1) * n % period;
    std::int64_t d = std::abs(at - (period - n));
    d = std::min(d, period - d);
    const std::int64_t near = std::max<std::int64_t>(0, 256 - d * 256 / (3 * n));
    const auto dark = static_cast<std::uint32_t>(near * near >> 8);
    return static_cast<std::uint16_t>(256 - (dark * scanDepth * strong >> 16));
}

}  // namespace

std::optional<Scaling> ScalingNamed(std::string_view name) {
    if (name == "integer") return Scaling::Integer;
    if (name == "fill") return Scaling::Fill;
    return std::nullopt;
}

std::string_view NameOf(Scaling s) { return s == Scaling::Fill ? "fill" : "integer"; }

double IntegerFactor(std::int64_t w, std::int64_t h, std::int64_t W, std::int64_t H) {
    double k = std::min(static_cast<double>(W) / static_cast<double>(w), static_cast<double>(H) / static_cast<double>(h));
    if (k >= 1) k = std::trunc(k);
    return k;
}

Rect Placement(Scaling s, std::int64_t w, std::int64_t h, std::int64_t W, std::int64_t H) {
    if (w <= 0 || h <= 0 || W <= 0 || H <= 0) return {};
    if (s == Scaling::Integer) {
        // The corner rounded down and the size to the nearest pixel, as
        // every path of the window programs places the cabinet's picture.
        const double k = IntegerFactor(w, h, W, H);
        const double fw = static_cast<double>(w), fh = static_cast<double>(h);
        return {static_cast<std::int64_t>(std::floor((static_cast<double>(W) - fw * k) / 2)),
                static_cast<std::int64_t>(std::floor((static_cast<double>(H) - fh * k) / 2)),
                std::llround(fw * k), std::llround(fh * k)};
    }
    // The side that limits the factor is filled; the other is rounded to
    // the nearest pixel, which never passes the screen's.
    std::int64_t rw = W, rh = H;
    if (W * h <= H * w) {
        rh = (2 * h * W + w) / (2 * w);
    } else {
        rw = (2 * w * H + h) / (2 * h);
    }
    return {(W - rw) / 2, (H - rh) / 2, rw, rh};
}

void Scale(const Image& src, const Target& dst, const Rect& r, const PixelFormat& f) {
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
        // Every source row becomes one destination row, copied k - 1 times more.
        const std::int64_t kx = r.W / src.W, ky = r.H / src.H;
        for (std::int64_t sy = 0; sy < src.H; sy++) {
            std::uint32_t* row = dst.Pix + (r.Y + sy * ky) * dst.Stride + r.X;
            const std::uint8_t* s = src.Pix.data() + sy * src.Stride;
            std::uint32_t* d = row;
            for (std::int64_t sx = 0; sx < src.W; sx++, s += 4) {
                const std::uint32_t px = pack(s, f);
                for (std::int64_t i = 0; i < kx; i++) *d++ = px;
            }
            for (std::int64_t i = 1; i < ky; i++)
                std::memcpy(row + i * dst.Stride, row, static_cast<std::size_t>(r.W) * sizeof(std::uint32_t));
        }
        return;
    }
    for (std::int64_t y = y0; y < y1; y++) {
        const std::uint8_t* s = src.Pix.data() + under(y - r.Y, src.H, r.H) * src.Stride;
        std::uint32_t* d = dst.Pix + y * dst.Stride;
        for (std::int64_t x = x0; x < x1; x++) d[x] = pack(s + under(x - r.X, src.W, r.W) * 4, f);
    }
}

void Composer::prepare(const shape& s) {
    if (s == made) return;
    made = s;
    const Rect r = Placement(s.Opt.Scale, s.SrcW, s.SrcH, s.W, s.H);
    const std::int64_t x0 = std::clamp<std::int64_t>(r.X, 0, s.W), x1 = std::clamp<std::int64_t>(r.X + r.W, 0, s.W);
    const std::int64_t y0 = std::clamp<std::int64_t>(r.Y, 0, s.H), y1 = std::clamp<std::int64_t>(r.Y + r.H, 0, s.H);
    cover = x0 < x1 && y0 < y1 ? Rect{x0, y0, x1 - x0, y1 - y0} : Rect{};
    cols.resize(static_cast<std::size_t>(cover.W));
    rows.resize(static_cast<std::size_t>(cover.H));
    if (s.Opt.Scale == Scaling::Integer) {
        nearestTaps(cols, cover.X - r.X, s.SrcW, r.W);
        nearestTaps(rows, cover.Y - r.Y, s.SrcH, r.H);
    } else {
        const std::int64_t m = std::max<std::int64_t>(1, std::min(s.W / s.SrcW, s.H / s.SrcH));
        smoothTaps(cols, cover.X - r.X, s.SrcW, m, r.W);
        smoothTaps(rows, cover.Y - r.Y, s.SrcH, m, r.H);
    }
    const std::size_t w = cols.size();
    colFirst.resize(w);
    mixAt.clear();
    mixSecond.clear();
    mixWeight.clear();
    for (std::size_t i = 0; i < w; i++) {
        colFirst[i] = cols[i].S0;
        if (cols[i].W == 0) continue;
        mixAt.push_back(static_cast<std::int32_t>(i));
        mixSecond.push_back(cols[i].S1);
        mixWeight.push_back(cols[i].W);
    }
    const bool crt = s.Opt.CRT;
    line.resize(static_cast<std::size_t>(s.SrcW));
    picked.resize(crt ? w : 0);
    for (int k = 0; k < 2; k++) {
        rowA[k].resize(w);
        rowB[k].resize(crt ? w : 0);
    }
    if (!crt) return;

    const std::uint32_t down = strength(r.H, s.SrcH);
    beam.resize(rows.size());
    for (std::size_t i = 0; i < rows.size(); i++)
        beam[i] = beamAt(cover.Y - r.Y + static_cast<std::int64_t>(i), s.SrcH, r.H, down);
    // The grille: column c of the picture carries red, green or blue by c
    // mod 3, the other two dimmed.
    const auto dim = static_cast<std::uint16_t>(256 - (maskDim * strength(r.W, s.SrcW) >> 8));
    grille.assign(4 * w, 256);
    spill.assign(4 * w, 0);
    keep.assign(4 * w, 256);
    const int shifts[3] = {s.Format.RShift, s.Format.GShift, s.Format.BShift};
    for (std::size_t i = 0; i < w; i++) {
        const std::int64_t phase = (cover.X - r.X + static_cast<std::int64_t>(i)) % 3;
        for (int ch = 0; ch < 3; ch++) {
            // The channel's byte in the pixel as it lies in memory.
            std::uint32_t probe = 0xFFu << shifts[ch];
            unsigned char bytes[4];
            std::memcpy(bytes, &probe, 4);
            const std::size_t at = 4 * i + static_cast<std::size_t>(std::find(bytes, bytes + 4, 0xFF) - bytes);
            grille[at] = ch == phase ? 256 : dim;
            spill[at] = bloom;
            keep[at] = 0;
        }
    }
    const auto n = static_cast<std::size_t>((s.SrcW + 2) * (s.SrcH + 2) * 4);
    lit.resize(static_cast<std::size_t>(s.SrcW * s.SrcH * 4));
    bright.assign(n, 0);
    sums.assign(n, 0);
}

// The canvas with a glow: every channel above glowFrom spreads its excess
// over its eight neighbours ([1 2 1] each way), and a pixel takes what its
// neighbours give beyond what it has itself. Flat areas, however bright,
// stay as they are; dark pixels beside bright ones light up a little.
// Every row of bright and sums has a pixel of zeros at each end, and a row
// of zeros above and below the picture, so that the loops need no tests.
void Composer::glow(const Image& src) {
    const std::int64_t w4 = src.W * 4, pw = w4 + 8, h = src.H;
    for (std::int64_t y = 0; y < h; y++) {
        const std::uint8_t* s = src.Pix.data() + y * src.Stride;
        std::uint8_t* b = bright.data() + (y + 1) * pw + 4;
        for (std::int64_t i = 0; i < w4; i++) b[i] = static_cast<std::uint8_t>(s[i] > glowFrom ? s[i] - glowFrom : 0);
    }
    for (std::int64_t y = 0; y < h; y++) {
        const std::uint8_t* b = bright.data() + (y + 1) * pw + 4;
        std::uint16_t* a = sums.data() + (y + 1) * pw + 4;
        for (std::int64_t i = 0; i < w4; i++) a[i] = static_cast<std::uint16_t>(b[i - 4] + 2 * b[i] + b[i + 4]);
    }
    for (std::int64_t y = 0; y < h; y++) {
        const std::uint16_t* a = sums.data() + (y + 1) * pw + 4;
        const std::uint8_t* b = bright.data() + (y + 1) * pw + 4;
        const std::uint8_t* s = src.Pix.data() + y * src.Stride;
        std::uint8_t* o = lit.data() + y * w4;
        for (std::int64_t i = 0; i < w4; i++) {
            // 16 times the blur, and 16 times the pixel's own bright part.
            const auto blur = static_cast<std::uint16_t>(a[i - pw] + 2 * a[i] + a[i + pw]);
            const auto own = static_cast<std::uint16_t>(16 * b[i]);
            const auto over = static_cast<std::uint16_t>(blur > own ? blur - own : 0);
            const auto v = static_cast<std::uint16_t>(s[i] + (static_cast<std::uint16_t>(over * glowGain) >> 6));
            o[i] = static_cast<std::uint8_t>(v < 255 ? v : 255);
        }
    }
}

// Source row src scaled across into slot: its colours packed, then taken
// or mixed by the columns' taps; with the look, through the grille, and
// what each colour keeps between scanlines beside it.
void Composer::build(const std::uint8_t* src, int slot) {
    const PixelFormat f = made.Format;
    const std::size_t n = line.size(), w = cols.size(), mixed = mixAt.size();
    std::uint32_t* ln = line.data();
    for (std::size_t s = 0; s < n; s++) ln[s] = pack(src + s * 4, f);
    const bool crt = made.Opt.CRT;
    std::uint32_t* out = crt ? picked.data() : rowA[slot].data();
    const std::int32_t* first = colFirst.data();
    for (std::size_t i = 0; i < w; i++) out[i] = ln[first[i]];
    const std::int32_t* at = mixAt.data();
    const std::int32_t* second = mixSecond.data();
    const std::uint32_t* weight = mixWeight.data();
    for (std::size_t j = 0; j < mixed; j++) out[at[j]] = blend(out[at[j]], ln[second[j]], weight[j]);
    if (!crt) return;
    throughGrille(reinterpret_cast<std::uint8_t*>(rowA[slot].data()), reinterpret_cast<std::uint8_t*>(rowB[slot].data()),
                  reinterpret_cast<const std::uint8_t*>(out), grille.data(), spill.data(), keep.data(), 4 * w);
}

// The slot holding source row sy scaled across, building it when neither
// does; the slot holding keeping (the other row the current one needs) stays.
int Composer::row(const std::uint8_t* canvas, std::int64_t stride, std::int32_t sy, std::int32_t keeping) {
    if (held[0] == sy) return 0;
    if (held[1] == sy) return 1;
    const int slot = held[0] == keeping ? 1 : held[1] == keeping ? 0 : held[0] < held[1] ? 0 : 1;
    build(canvas + sy * stride, slot);
    held[slot] = sy;
    return slot;
}

void Composer::Compose(const Image& src, const Target& dst, const PixelFormat& f, const PictureStyle& o) {
    assert(f.RShift % 8 == 0 && f.GShift % 8 == 0 && f.BShift % 8 == 0);
    if (dst.Pix == nullptr || dst.W <= 0 || dst.H <= 0) return;
    const std::uint32_t black = f.Opaque;
    Rect c{};
    if (src.Intact()) {
        prepare({src.W, src.H, dst.W, dst.H, o, f});
        c = cover;
    }
    for (std::int64_t y = 0; y < dst.H; y++) {
        std::uint32_t* d = dst.Pix + y * dst.Stride;
        if (y < c.Y || y >= c.Y + c.H) {
            std::fill(d, d + dst.W, black);
        } else {
            std::fill(d, d + c.X, black);
            std::fill(d + c.X + c.W, d + dst.W, black);
        }
    }
    if (c.W == 0) return;

    const std::uint8_t* canvas = src.Pix.data();
    std::int64_t stride = src.Stride;
    if (o.CRT) {
        glow(src);
        canvas = lit.data();
        stride = src.W * 4;
    }
    held[0] = held[1] = -1;
    const auto bytes = [](const std::vector<std::uint32_t>& v) { return reinterpret_cast<const std::uint8_t*>(v.data()); };
    const auto n = static_cast<std::size_t>(c.W);
    for (std::size_t i = 0; i < rows.size(); i++) {
        const tap& t = rows[i];
        std::uint32_t* d = dst.Pix + (c.Y + static_cast<std::int64_t>(i)) * dst.Stride + c.X;
        auto* out = reinterpret_cast<std::uint8_t*>(d);
        const int s0 = row(canvas, stride, t.S0, -1);
        const int s1 = t.W != 0 ? row(canvas, stride, t.S1, t.S0) : s0;
        const std::uint16_t wa = o.CRT ? beam[i] : 256;
        if (s0 == s1 && wa == 256) {
            std::memcpy(d, rowA[s0].data(), n * sizeof(std::uint32_t));
        } else if (!o.CRT) {
            mixBytes(d, rowA[s0].data(), rowA[s1].data(), 256 - t.W, c.W);
        } else if (s0 == s1) {
            beamBytes(out, bytes(rowA[s0]), bytes(rowB[s0]), wa, 4 * n);
        } else {
            beamBetween(out, bytes(rowA[s0]), bytes(rowA[s1]), bytes(rowB[s0]), bytes(rowB[s1]),
                        static_cast<std::uint16_t>(t.W), wa, 4 * n);
        }
    }
}

}  // namespace video
