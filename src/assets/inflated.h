#pragma once
// For a host that inflates an archive's deflated entries itself (the
// browser page, where there is no zlib but the browser inflates): before
// the archive is read, it lists the entries (ZipReader::DataAt), inflates
// each one's packed bytes and hands both over here. The reader then takes
// an entry's bytes from what was handed over for exactly its packed bytes,
// checking their size and CRC as for any entry; an entry nothing was handed
// over for reads as damaged. Only the browser build has these.
#include <cstddef>
#include <cstdint>
#include <span>

namespace assets {

// Keeps data as what packed inflates to (both copied).
void KeepInflated(std::span<const std::uint8_t> packed, std::span<const std::uint8_t> data);
// Forgets every entry kept.
void ForgetInflated();
// Bytes of inflated data kept.
std::size_t InflatedBytes();

}  // namespace assets
