#pragma once
// A ZIP writer that does what a well-behaved one refuses to: duplicate
// names, any bytes in a name, sizes that differ from the data. Entries are
// stored (not compressed), so the bytes in the file are the entry's data.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rawzip {

struct Entry {
    std::string Name;                       // raw bytes, written as they are
    std::vector<std::uint8_t> Data;
    std::optional<std::uint32_t> Size;      // claimed size in the central directory (both sizes)
    std::optional<std::uint64_t> Size64;    // claimed size in a 64-bit extension; the 32-bit fields say 0xFFFFFFFF
    bool UTF8 = true;                       // the flag that says the name is UTF-8
};

constexpr std::array<std::uint32_t, 256> crcTable() {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; i++) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}
inline constexpr auto crcs = crcTable();

inline std::uint32_t CRC32(const std::vector<std::uint8_t>& d) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::uint8_t b : d) c = crcs[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}
static_assert(crcs[1] == 0x77073096u);

class writer {
public:
    std::vector<std::uint8_t> Out;
    void u16(std::uint32_t v) {
        Out.push_back(static_cast<std::uint8_t>(v));
        Out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void u64(std::uint64_t v) {
        u32(static_cast<std::uint32_t>(v));
        u32(static_cast<std::uint32_t>(v >> 32));
    }
    void bytes(const std::string& s) { Out.insert(Out.end(), s.begin(), s.end()); }
    void bytes(const std::vector<std::uint8_t>& v) { Out.insert(Out.end(), v.begin(), v.end()); }
};

// The whole archive: local headers with the data, the central directory,
// and its end record.
inline std::vector<std::uint8_t> Build(const std::vector<Entry>& entries) {
    writer w;
    std::uint32_t at = 0;  // offset of the entry's local header
    auto header = [&](const Entry& e, bool central) {
        const std::uint32_t crc = CRC32(e.Data);
        const auto real = static_cast<std::uint32_t>(e.Data.size());
        const std::uint32_t claimed = e.Size64 ? 0xFFFFFFFFu : central && e.Size ? *e.Size : real;
        if (central) w.u16(0x031E);             // made by: Unix, version 3.0
        w.u16(e.Size64 ? 45 : 10);              // version needed: 4.5 for 64-bit sizes
        w.u16(e.UTF8 ? 0x0800 : 0);             // flags
        w.u16(0);                               // stored
        w.u16(0);                               // time
        w.u16(0x5021);                          // date: 2020-01-01
        w.u32(crc);
        w.u32(claimed);                         // compressed size
        w.u32(claimed);                         // uncompressed size
        w.u16(static_cast<std::uint32_t>(e.Name.size()));
        w.u16(e.Size64 ? 20 : 0);               // extra field length
        if (central) {
            w.u16(0);                           // comment length
            w.u16(0);                           // disk
            w.u16(0);                           // internal attributes
            w.u32(0100644u << 16);              // external attributes: a regular file
            w.u32(at);
        }
        w.bytes(e.Name);
        if (e.Size64) {
            w.u16(0x0001);                      // 64-bit sizes: uncompressed, then compressed
            w.u16(16);
            w.u64(*e.Size64);
            w.u64(*e.Size64);
        }
    };
    std::vector<std::uint32_t> local;
    for (const Entry& e : entries) {
        local.push_back(static_cast<std::uint32_t>(w.Out.size()));
        w.u32(0x04034B50);
        header(e, false);
        w.bytes(e.Data);
    }
    const auto cdStart = static_cast<std::uint32_t>(w.Out.size());
    for (std::size_t i = 0; i < entries.size(); i++) {
        at = local[i];
        w.u32(0x02014B50);
        header(entries[i], true);
    }
    const auto cdSize = static_cast<std::uint32_t>(w.Out.size() - cdStart);
    w.u32(0x06054B50);
    w.u16(0);
    w.u16(0);
    w.u16(static_cast<std::uint32_t>(entries.size()));
    w.u16(static_cast<std::uint32_t>(entries.size()));
    w.u32(cdSize);
    w.u32(cdStart);
    w.u16(0);
    return w.Out;
}

}  // namespace rawzip
