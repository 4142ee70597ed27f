#pragma once
// The part of zlib's interface the modules use, for the browser build, which
// has no zlib: CRC-32 and Adler-32 as zlib computes them, compress2 writing
// stored blocks only, and inflate reading stored blocks only (anything else
// is Z_DATA_ERROR). Native builds use zlib itself.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

using Bytef = unsigned char;
using uInt = unsigned int;
using uLong = unsigned long;
using uLongf = unsigned long;

inline constexpr int Z_OK = 0;
inline constexpr int Z_STREAM_END = 1;
inline constexpr int Z_STREAM_ERROR = -2;
inline constexpr int Z_DATA_ERROR = -3;
inline constexpr int Z_BUF_ERROR = -5;
inline constexpr int Z_NO_FLUSH = 0;
inline constexpr int Z_FINISH = 4;
inline constexpr int MAX_WBITS = 15;

namespace zlite {

inline constexpr std::array<std::uint32_t, 256> crcTable = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; n++) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[n] = c;
    }
    return t;
}();
static_assert(crcTable[1] == 0x77073096u);

inline std::uint32_t adler(std::uint32_t a, const Bytef* p, std::size_t n) {
    std::uint32_t s1 = a & 0xFFFF, s2 = a >> 16;
    for (std::size_t i = 0; i < n; i++) {
        s1 = (s1 + p[i]) % 65521;
        s2 = (s2 + s1) % 65521;
    }
    return s2 << 16 | s1;
}

}  // namespace zlite

// As zlib: crc32(0, nullptr, 0) is the start value 0, and a running CRC
// goes on over the next bytes.
inline uLong crc32(uLong crc, const Bytef* buf, uInt len) {
    if (buf == nullptr) return 0;
    std::uint32_t c = static_cast<std::uint32_t>(crc) ^ 0xFFFFFFFFu;
    for (uInt i = 0; i < len; i++) c = zlite::crcTable[(c ^ buf[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Stored blocks: 5 bytes of header for each 65535 bytes, the stream's
// 2-byte header and its 4-byte check.
inline uLong compressBound(uLong n) { return n + (n / 65535 + 1) * 5 + 6; }

inline int compress2(Bytef* dest, uLongf* destLen, const Bytef* src, uLong srcLen, int level) {
    (void)level;
    if (*destLen < compressBound(srcLen)) return Z_BUF_ERROR;
    Bytef* o = dest;
    *o++ = 0x78;
    *o++ = 0x01;
    uLong at = 0;
    do {
        const uLong n = std::min<uLong>(srcLen - at, 65535);
        const bool last = at + n == srcLen;
        *o++ = last ? 1 : 0;
        *o++ = static_cast<Bytef>(n);
        *o++ = static_cast<Bytef>(n >> 8);
        *o++ = static_cast<Bytef>(~n);
        *o++ = static_cast<Bytef>(~n >> 8);
        std::copy_n(src + at, n, o);
        o += n;
        at += n;
    } while (at < srcLen);
    const std::uint32_t a = zlite::adler(1, src, srcLen);
    for (int s = 24; s >= 0; s -= 8) *o++ = static_cast<Bytef>(a >> s);
    *destLen = static_cast<uLongf>(o - dest);
    return Z_OK;
}

struct z_stream {
    const Bytef* next_in = nullptr;
    uInt avail_in = 0;
    uLong total_in = 0;
    Bytef* next_out = nullptr;
    uInt avail_out = 0;
    uLong total_out = 0;
};

inline int inflateInit(z_stream* z) {
    z->total_in = z->total_out = 0;
    return Z_OK;
}
inline int inflateEnd(z_stream*) { return Z_OK; }

// The whole stream in one call (Z_FINISH), as the PNG decoder reads it.
inline int inflate(z_stream* z, int flush) {
    if (flush != Z_FINISH) return Z_STREAM_ERROR;
    const Bytef* p = z->next_in;
    const Bytef* end = p + z->avail_in;
    auto take = [&](std::size_t n) {
        const Bytef* at = p;
        if (static_cast<std::size_t>(end - p) < n) return static_cast<const Bytef*>(nullptr);
        p += n;
        return at;
    };
    const Bytef* h = take(2);
    if (!h || (h[0] & 0x0F) != 8 || (h[0] << 8 | h[1]) % 31 != 0 || (h[1] & 0x20) != 0) return Z_DATA_ERROR;
    std::uint32_t a = 1;
    for (bool last = false; !last;) {
        const Bytef* b = take(5);
        if (!b || (b[0] & 0x06) != 0) return Z_DATA_ERROR;  // only stored blocks here
        last = (b[0] & 1) != 0;
        const uInt n = static_cast<uInt>(b[1] | b[2] << 8);
        if (static_cast<uInt>(b[3] | b[4] << 8) != (~n & 0xFFFF)) return Z_DATA_ERROR;
        const Bytef* d = take(n);
        if (!d) return Z_DATA_ERROR;
        if (z->avail_out < n) return Z_BUF_ERROR;
        std::copy_n(d, n, z->next_out);
        a = zlite::adler(a, d, n);
        z->next_out += n;
        z->avail_out -= n;
        z->total_out += n;
    }
    const Bytef* c = take(4);
    if (!c || (static_cast<std::uint32_t>(c[0]) << 24 | c[1] << 16 | c[2] << 8 | c[3]) != a) return Z_DATA_ERROR;
    z->total_in += static_cast<uLong>(p - z->next_in);
    z->avail_in -= static_cast<uInt>(p - z->next_in);
    z->next_in = p;
    return Z_STREAM_END;
}
