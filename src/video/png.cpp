/*
 * Turns an image into the bytes of a PNG file and back, wholly in memory, with zlib doing the
 * compression and the checksums. Encoding filters the rows into one buffer, compresses that in a
 * single call and wraps the result in chunks. Decoding walks the chunks and gathers the compressed
 * data, inflates it to the exact size the header implies, then unfilters each pass row by row and
 * spreads its pixels over an RGBA image. The two public entry points check their input first and
 * turn a failed allocation into an error code, so the helpers may let std::bad_alloc through.
 */
#include "video/png.h"

#include "quelbar_zlib.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace video {

namespace {

// Bounds the memory a header can ask for: at 8192 x 8192 with 16-bit RGBA the inflated rows take
// about 512 MiB.
constexpr std::uint32_t maxSide = 8192;
constexpr std::array<std::uint8_t, 8> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The encoding is fixed so that a picture is the same bytes on every
// platform and with every build: filter "Up" on every row (screens repeat
// from row to row) and zlib at level 6 with its default window and memory.
constexpr std::uint8_t filterUp = 2;
constexpr int deflateLevel = 6;

// High byte first, as PNG stores its numbers: 13 goes out as 00 00 00 0D.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}
// The caller makes sure that four bytes are there. Each byte is widened before its shift, since a
// promoted int could not hold 0x80 << 24.
std::uint32_t get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

void chunk(std::vector<std::uint8_t>& out, const char (&type)[5], std::span<const std::uint8_t> data) {
    put32(out, static_cast<std::uint32_t>(data.size()));
    // The checksum covers the type and the data but not the length. The place is kept as an index
    // because the inserts may move the buffer.
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt));
    put32(out, static_cast<std::uint32_t>(crc));
}

// The whole file in memory: a screen is small, and the files module writes
// it in one piece.
PNGBytes encode(const Image& img) {
    const auto rowBytes = static_cast<std::size_t>(img.W) * 4;
    std::vector<std::uint8_t> raw;
    raw.reserve((rowBytes + 1) * static_cast<std::size_t>(img.H));
    // Points into the image, not into raw, so each row is predicted from unfiltered bytes. The
    // first row has nothing above it and is stored unchanged.
    const std::uint8_t* above = nullptr;
    for (std::int64_t y = img.Y; y < img.Y + img.H; y++) {
        const std::uint8_t* row = img.At(img.X, y);
        raw.push_back(filterUp);
        // The difference wraps modulo 256: 10 below 250 is stored as 16, and unfilter gets 250 +
        // 16 = 266 back to 10.
        for (std::size_t i = 0; i < rowBytes; i++)
            raw.push_back(static_cast<std::uint8_t>(row[i] - (above ? above[i] : 0)));
        above = row;
    }
    // The worst case for this input, so the output cannot run out of room. compress2 replaces
    // packedSize with the length it used, which the resize below relies on.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), deflateLevel) != Z_OK)
        return {PNGError::Compress, {}};
    packed.resize(packedSize);

    std::vector<std::uint8_t> out(signature.begin(), signature.end());
    std::vector<std::uint8_t> ihdr;
    put32(ihdr, static_cast<std::uint32_t>(img.W));
    put32(ihdr, static_cast<std::uint32_t>(img.H));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, adaptive filters, no interlace
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", packed);
    chunk(out, "IEND", {});
    return {PNGError::None, std::string(out.begin(), out.end())};
}

// What the header says, checked for the combinations PNG allows.
struct header {
    std::uint32_t W = 0, H = 0;
    std::uint8_t Depth = 0, Type = 0;
    bool Interlaced = false;

    // Samples per pixel: 0 is grey, 2 RGB, 3 a palette index, 4 grey with alpha, 6 RGBA. Other
    // types would also give 4, so valid() has to pass before the sizes mean anything.
    int channels() const { return Type == 0 || Type == 3 ? 1 : Type == 4 ? 2 : Type == 2 ? 3 : 4; }
    int bitsPerPixel() const { return channels() * Depth; }
    // Rows end on whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2. The width is a parameter
    // because an interlaced pass is narrower than the picture.
    std::size_t rowBytes(std::uint32_t w) const { return (static_cast<std::size_t>(w) * bitsPerPixel() + 7) / 8; }
    bool valid() const {
        if (W == 0 || H == 0 || W > maxSide || H > maxSide) return false;
        switch (Type) {
        case 0: return Depth == 1 || Depth == 2 || Depth == 4 || Depth == 8 || Depth == 16;
        case 3: return Depth == 1 || Depth == 2 || Depth == 4 || Depth == 8;
        case 2:
        case 4:
        case 6: return Depth == 8 || Depth == 16;
        default: return false;
        }
    }
};

// The passes of an image: one, or the seven of interlacing (x0, y0, dx, dy).
struct pass {
    std::uint32_t X0, Y0, DX, DY;
};
constexpr std::array<pass, 1> plain{{{0, 0, 1, 1}}};
// Together the passes reach each pixel once: in an 8 x 8 block they take 1, 1, 2, 4, 8, 16 and 32
// pixels, 64 in all.
constexpr std::array<pass, 7> adam7{{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}};

// How many of the positions first, first + step, ... lie below n: for n = 10, first = 0, step = 4
// it is 3 (0, 4 and 8). The comparison keeps the unsigned subtraction from wrapping when a pass
// starts beyond the picture.
std::uint32_t span(std::uint32_t n, std::uint32_t first, std::uint32_t step) { return n > first ? (n - first + step - 1) / step : 0; }

std::span<const pass> passes(const header& h) {
    return h.Interlaced ? std::span<const pass>(adam7) : std::span<const pass>(plain);
}

std::uint8_t paeth(int a, int b, int c) {
    // Takes the neighbour nearest to a + b - c; ties go to a, then b, and must, or the rows would
    // not match what the encoder predicted. With a = 50, b = 60, c = 55 the estimate is 55, so c
    // wins.
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return static_cast<std::uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Undoes the filter of one row in place; prev is the unfiltered row above
// (zeros for the first row of a pass).
bool unfilter(std::uint8_t type, std::span<std::uint8_t> row, std::span<const std::uint8_t> prev, std::size_t bpp) {
    // Must run from left to right: a is read from this same row and has to be unfiltered already.
    for (std::size_t i = 0; i < row.size(); i++) {
        const int a = i >= bpp ? row[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
        switch (type) {
        case 0: break;
        case 1: row[i] = static_cast<std::uint8_t>(row[i] + a); break;
        case 2: row[i] = static_cast<std::uint8_t>(row[i] + b); break;
        // The sum is an int, so its ninth bit survives the halving: 200 and 100 average to 150.
        case 3: row[i] = static_cast<std::uint8_t>(row[i] + (a + b) / 2); break;
        case 4: row[i] = static_cast<std::uint8_t>(row[i] + paeth(a, b, c)); break;
        default: return false;
        }
    }
    return true;
}

// Sample k of a row (its first byte for 16-bit samples: the high one).
int sample(const std::uint8_t* row, std::size_t k, int depth) {
    if (depth >= 8) return row[k * static_cast<std::size_t>(depth / 8)];
    // Low depths pack the leftmost pixel into the highest bits. For depth 2 and k = 1 the shift is
    // 8 - 2 - 2 = 4, so the byte 0xB4 gives 3.
    const std::size_t bit = k * static_cast<std::size_t>(depth);
    return (row[bit / 8] >> (8 - depth - bit % 8)) & ((1 << depth) - 1);
}
// A 16-bit sample in full, for matching the transparent colour.
int wide(const std::uint8_t* row, std::size_t k) { return row[k * 2] << 8 | row[k * 2 + 1]; }

struct extras {
    std::vector<std::uint8_t> Palette;  // RGB triples
    // For a palette picture one alpha byte per entry; for grey and RGB the transparent colour, two
    // bytes per channel.
    std::vector<std::uint8_t> Trans;    // tRNS as it came
};

// One pixel of an unfiltered row as 8-bit RGBA.
bool toRGBA(const header& h, const extras& x, const std::uint8_t* row, std::uint32_t px, std::uint8_t* out) {
    const int n = h.channels();
    const std::size_t k = static_cast<std::size_t>(px) * static_cast<std::size_t>(n);
    // Exact for each low depth: the factor is 255, 85 or 17 for 1, 2 or 4 bits, so the largest
    // sample becomes 255.
    const int scale = h.Depth >= 8 ? 1 : 255 / ((1 << h.Depth) - 1);  // low depths stretch to 0..255
    // The transparent colour is compared with samples at full depth, before any stretching; two
    // 16-bit colours that share their high bytes stay distinct.
    auto key = [&](int channel) {
        if (h.Depth == 16) return wide(row, k + static_cast<std::size_t>(channel));
        return sample(row, k + static_cast<std::size_t>(channel), h.Depth);
    };
    auto transKey = [&](int channel) { return x.Trans[static_cast<std::size_t>(channel) * 2] << 8 | x.Trans[static_cast<std::size_t>(channel) * 2 + 1]; };
    switch (h.Type) {
    case 3: {
        const auto i = static_cast<std::size_t>(sample(row, k, h.Depth));
        // The index comes from the pixel data and may exceed the palette: with 6 bytes (two
        // entries), index 2 needs byte 8 and fails.
        if (i * 3 + 2 >= x.Palette.size()) return false;
        std::copy_n(&x.Palette[i * 3], 3, out);
        // tRNS may be shorter than the palette; the entries beyond it are opaque.
        out[3] = i < x.Trans.size() ? x.Trans[i] : 0xFF;
        return true;
    }
    case 0:
    case 4: {
        const auto g = static_cast<std::uint8_t>(sample(row, k, h.Depth) * scale);
        out[0] = out[1] = out[2] = g;
        out[3] = h.Type == 4 ? static_cast<std::uint8_t>(sample(row, k + 1, h.Depth))
                 : x.Trans.size() >= 2 && key(0) == transKey(0) ? 0
                                                                 : 0xFF;
        return true;
    }
    default: {
        for (int c = 0; c < 3; c++) out[c] = static_cast<std::uint8_t>(sample(row, k + static_cast<std::size_t>(c), h.Depth));
        if (h.Type == 6) out[3] = static_cast<std::uint8_t>(sample(row, k + 3, h.Depth));
        else out[3] = x.Trans.size() >= 6 && key(0) == transKey(0) && key(1) == transKey(1) && key(2) == transKey(2) ? 0 : 0xFF;
        return true;
    }
    }
}

// Inflates the zlib stream into exactly want bytes; anything else fails.
bool inflateExactly(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out, std::size_t want) {
    out.resize(want);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    // One call is enough because all input and all output space are at hand. A stream that is cut
    // short or holds more than want does not reach Z_STREAM_END; one that holds less fails the
    // total_out test.
    int rc = inflate(&z, Z_FINISH);
    const bool ok = rc == Z_STREAM_END && z.total_out == want;
    inflateEnd(&z);
    return ok;
}

PNGError decode(std::span<const std::uint8_t> file, Image& img) {
    if (file.size() < signature.size() || !std::equal(signature.begin(), signature.end(), file.begin()))
        return PNGError::NotPNG;
    header h;
    extras x;
    std::vector<std::uint8_t> packed;
    bool seenHeader = false, ended = false;
    for (std::size_t at = signature.size(); !ended;) {
        // A chunk takes 12 bytes besides its data: length, type and checksum. The length is
        // compared with what remains, so at never passes the end and these subtractions cannot
        // wrap.
        if (file.size() - at < 12) return PNGError::Damaged;
        const std::uint32_t len = get32(&file[at]);
        if (len > file.size() - at - 12) return PNGError::Damaged;
        const std::uint8_t* type = &file[at + 4];
        const std::uint8_t* data = type + 4;
        if (crc32(0, type, len + 4) != get32(data + len)) return PNGError::Damaged;
        const std::string_view name(reinterpret_cast<const char*>(type), 4);
        if (!seenHeader && name != "IHDR") return PNGError::Damaged;
        if (name == "IHDR") {
            if (seenHeader || len != 13) return PNGError::Damaged;
            h.W = get32(data);
            h.H = get32(data + 4);
            h.Depth = data[8];
            h.Type = data[9];
            if (data[10] != 0 || data[11] != 0 || data[12] > 1) return PNGError::Damaged;
            h.Interlaced = data[12] == 1;
            // Tested before valid(), which also refuses such sides but would have them reported as
            // Damaged.
            if (h.W > maxSide || h.H > maxSide) return PNGError::TooLarge;
            if (!h.valid()) return PNGError::Damaged;
            seenHeader = true;
        } else if (name == "PLTE") {
            x.Palette.assign(data, data + len);
        } else if (name == "tRNS") {
            x.Trans.assign(data, data + len);
        } else if (name == "IDAT") {
            // The chunks are pieces of one zlib stream, cut anywhere, so they are joined before
            // inflating.
            packed.insert(packed.end(), data, data + len);
        } else if (name == "IEND") {
            ended = true;
        } else if ((type[0] & 0x20) == 0) {
            // Bit 0x20 is clear in an upper-case first letter, which marks a chunk as critical.
            // Unknown chunks with a lower-case one are skipped.
            return PNGError::Unsupported;  // a critical chunk we do not know
        }
        at += 12 + len;
    }
    if (h.Type == 3 && x.Palette.empty()) return PNGError::Damaged;

    std::size_t want = 0;
    for (const pass& p : passes(h)) {
        const std::uint32_t w = span(h.W, p.X0, p.DX), rows = span(h.H, p.Y0, p.DY);
        // One filter byte precedes each row. Empty passes add nothing, and the loop below has to
        // skip the same ones to stay in step with the data.
        if (w > 0 && rows > 0) want += (h.rowBytes(w) + 1) * rows;
    }
    std::vector<std::uint8_t> raw;
    if (!inflateExactly(packed, raw, want)) return PNGError::Damaged;

    Image out = NewImage(h.W, h.H);
    // Filters work on whole bytes, so pixels smaller than a byte count as one; 16-bit RGBA gives
    // 8.
    const std::size_t bpp = std::max(1, h.bitsPerPixel() / 8);
    std::vector<std::uint8_t> prev;
    std::size_t at = 0;
    for (const pass& p : passes(h)) {
        const std::uint32_t w = span(h.W, p.X0, p.DX), rows = span(h.H, p.Y0, p.DY);
        if (w == 0 || rows == 0) continue;
        const std::size_t rb = h.rowBytes(w);
        // Each pass is filtered as a picture of its own, with its own row width and zeros above
        // its first row.
        prev.assign(rb, 0);
        for (std::uint32_t r = 0; r < rows; r++) {
            const std::uint8_t type = raw[at];
            const std::span<std::uint8_t> row(raw.data() + at + 1, rb);
            if (!unfilter(type, row, prev, bpp)) return PNGError::Damaged;
            for (std::uint32_t i = 0; i < w; i++)
                if (!toRGBA(h, x, row.data(), i, out.At(p.X0 + i * p.DX, p.Y0 + r * p.DY))) return PNGError::Damaged;
            std::copy(row.begin(), row.end(), prev.begin());
            at += rb + 1;
        }
    }
    img = std::move(out);
    return PNGError::None;
}

}  // namespace

PNGBytes EncodePNG(const Image& img) {
    if (!img.Intact()) return {PNGError::Malformed, {}};
    try {
        return encode(img);
    } catch (const std::bad_alloc&) {
        // Shares the compressor's error, which stands for running out of memory.
        return {PNGError::Compress, {}};
    }
}

PNGImage DecodePNG(std::string_view bytes) {
    if (bytes.size() > MaxPNGBytes) return {PNGError::TooLarge, {}};
    PNGImage r;
    try {
        r.Error = decode({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, r.Picture);
    } catch (const std::bad_alloc&) {
        r.Error = PNGError::TooLarge;
    }
    // A failed decode hands out no picture, whatever the error.
    if (!r.Ok()) r.Picture = {};
    return r;
}

std::string_view Describe(PNGError e) {
    switch (e) {
    case PNGError::None: return "no error";
    case PNGError::Malformed: return "not a whole image";
    case PNGError::Compress: return "compressing failed";
    case PNGError::NotPNG: return "not a PNG file";
    case PNGError::Damaged: return "a damaged PNG file";
    case PNGError::Unsupported: return "a kind of PNG file this program does not read";
    case PNGError::TooLarge: return "a picture too large";
    }
    // Reached only by a value that is none of the enumerators.
    return "failed";
}

}  // namespace video
