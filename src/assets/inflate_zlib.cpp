/*
 * Inflates one entry through a fixed 16 KiB input buffer, however long the packed data is. Each
 * pass refills the buffer once it is used up and runs zlib, until the stream ends or disagrees
 * with the declared size.
 */
#include <zlib.h>

#include <algorithm>
#include <array>

#include "assets/inflate.h"

namespace assets {

bool inflateEntry(ByteSource& src, std::uint64_t at, std::uint64_t packed, std::span<std::uint8_t> out) {
    z_stream z{};
    // Negative window bits select raw deflate, as ZIP entries carry no zlib header or trailer.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
    std::array<std::uint8_t, 16384> chunk{};
    std::uint8_t spare = 0;  // where output beyond the declared size would land
    std::uint64_t next = at, packedLeft = packed;
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    int rc = Z_OK;
    bool ok = true;
    while (ok && rc != Z_STREAM_END) {
        if (z.avail_in == 0 && packedLeft > 0) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(packedLeft, chunk.size()));
            if (!src.ReadAt(next, std::span(chunk).first(n))) {
                ok = false;
                break;
            }
            next += n;
            packedLeft -= n;
            z.next_in = chunk.data();
            z.avail_in = static_cast<uInt>(n);
        }
        // Once out is full, zlib may still need to reach the end marker. One spare byte gives it
        // room, and anything written there proves surplus data.
        if (z.avail_out == 0 && z.next_out != &spare + 1) {
            z.next_out = &spare;
            z.avail_out = 1;
        }
        rc = inflate(&z, Z_NO_FLUSH);
        // More than declared, a corrupt stream, or data ending early.
        if (z.next_out == &spare + 1) ok = false;
        else if (rc != Z_OK && rc != Z_STREAM_END) ok = false;
        else if (rc == Z_OK && z.avail_in == 0 && packedLeft == 0 && z.avail_out > 0) ok = false;
    }
    const bool whole = z.total_out == out.size();
    inflateEnd(&z);
    return ok && whole;
}

}  // namespace assets
