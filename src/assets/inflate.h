#pragma once
// Inflating a deflated entry's data, the one step of reading an archive
// that differs between builds: zlib in the native ones (inflate_zlib.cpp),
// the bytes the page inflated beforehand in the browser (inflate_page.cpp).
#include <cstdint>
#include <span>

#include "assets/zip.h"

namespace assets {

// Inflates the packed bytes at [at, at + packed) of src into out, which
// must come out exactly full: false for a corrupt stream, one that ends
// early, or one with more data than out holds. The caller checks the CRC.
[[nodiscard]] bool inflateEntry(ByteSource& src, std::uint64_t at, std::uint64_t packed, std::span<std::uint8_t> out);

}  // namespace assets
