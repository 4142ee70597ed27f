#pragma once
// A ZIP writer for tests, over zlib: stored and deflated entries, and also
// what a well-behaved writer refuses to do: duplicate names, any bytes in a
// name, sizes that differ from the data, unknown methods, entries marked
// encrypted, data descriptors, long comments.
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rawzip {

inline constexpr std::uint16_t Stored = 0;
inline constexpr std::uint16_t Deflated = 8;

struct Entry {
    std::string Name;                       // raw bytes, written as they are
    std::vector<std::uint8_t> Data;
    std::uint16_t Method = Stored;          // Stored, Deflated (compressed here), or any other
                                            // number, whose data is then written as it is
    std::optional<std::uint32_t> Size;      // claimed size in the central directory (both sizes)
    std::optional<std::uint32_t> Packed;    // claimed compressed size there, when it should differ
    std::optional<std::uint64_t> Size64;    // claimed size in a 64-bit extension; the 32-bit fields say 0xFFFFFFFF
    bool UTF8 = true;                       // the flag that says the name is UTF-8
    bool Encrypted = false;                 // the encryption flag (the data is not enciphered)
    bool Descriptor = false;                // sizes and checksum after the data, zero in the local header
};

inline std::uint32_t CRC32(const std::vector<std::uint8_t>& d) {
    return static_cast<std::uint32_t>(crc32(0, d.data(), static_cast<uInt>(d.size())));
}

// Raw deflate (no zlib header), as ZIP stores it, at the default level.
inline std::vector<std::uint8_t> Deflate(const std::vector<std::uint8_t>& d) {
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::vector<std::uint8_t> out(deflateBound(&z, static_cast<uLong>(d.size())));
    z.next_in = const_cast<Bytef*>(d.data());
    z.avail_in = static_cast<uInt>(d.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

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

// How the archive ends.
struct Ending {
    std::string Comment;   // the archive comment, raw bytes
    bool Zip64 = false;    // a ZIP64 end record and locator; the 32-bit end record then says "see ZIP64"
};

// The whole archive: local headers with the data, the central directory,
// and its end records.
inline std::vector<std::uint8_t> Build(const std::vector<Entry>& entries, const Ending& end = {}) {
    writer w;
    std::uint32_t at = 0;  // offset of the entry's local header
    std::vector<std::vector<std::uint8_t>> packed;
    for (const Entry& e : entries) packed.push_back(e.Method == Deflated ? Deflate(e.Data) : e.Data);
    auto header = [&](const Entry& e, const std::vector<std::uint8_t>& data, bool central) {
        const bool blank = e.Descriptor && !central;
        const std::uint32_t crc = blank ? 0 : CRC32(e.Data);
        const auto real = static_cast<std::uint32_t>(e.Data.size());
        const auto realPacked = static_cast<std::uint32_t>(data.size());
        std::uint32_t size = e.Size64 ? 0xFFFFFFFFu : central && e.Size ? *e.Size : real;
        std::uint32_t pack = e.Size64 ? 0xFFFFFFFFu
                           : central && e.Packed ? *e.Packed
                           : central && e.Size && e.Method == Stored ? *e.Size
                                                                     : realPacked;
        if (blank) size = pack = 0;
        if (central) w.u16(0x031E);             // made by: Unix, version 3.0
        w.u16(e.Size64 ? 45 : 20);              // version needed: 4.5 for 64-bit sizes
        w.u16((e.UTF8 ? 0x0800 : 0) | (e.Encrypted ? 0x0001 : 0) | (e.Descriptor ? 0x0008 : 0));
        w.u16(e.Method);
        w.u16(0);                               // time
        w.u16(0x5021);                          // date: 2020-01-01
        w.u32(crc);
        w.u32(pack);                            // compressed size
        w.u32(size);                            // uncompressed size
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
    for (std::size_t i = 0; i < entries.size(); i++) {
        const Entry& e = entries[i];
        local.push_back(static_cast<std::uint32_t>(w.Out.size()));
        w.u32(0x04034B50);
        header(e, packed[i], false);
        w.bytes(packed[i]);
        if (e.Descriptor) {
            w.u32(0x08074B50);
            w.u32(CRC32(e.Data));
            w.u32(static_cast<std::uint32_t>(packed[i].size()));
            w.u32(static_cast<std::uint32_t>(e.Data.size()));
        }
    }
    const auto cdStart = static_cast<std::uint32_t>(w.Out.size());
    for (std::size_t i = 0; i < entries.size(); i++) {
        at = local[i];
        w.u32(0x02014B50);
        header(entries[i], packed[i], true);
    }
    const auto cdSize = static_cast<std::uint32_t>(w.Out.size() - cdStart);
    const auto count = static_cast<std::uint32_t>(entries.size());
    if (end.Zip64) {
        const auto recordAt = static_cast<std::uint64_t>(w.Out.size());
        w.u32(0x06064B50);
        w.u64(44);                              // size of the rest of the record
        w.u16(45);                              // made by
        w.u16(45);                              // needed
        w.u32(0);                               // this disk
        w.u32(0);                               // the directory's disk
        w.u64(count);
        w.u64(count);
        w.u64(cdSize);
        w.u64(cdStart);
        w.u32(0x07064B50);                      // the locator
        w.u32(0);
        w.u64(recordAt);
        w.u32(1);                               // disks in all
    }
    w.u32(0x06054B50);
    w.u16(0);
    w.u16(0);
    w.u16(end.Zip64 ? 0xFFFF : count);
    w.u16(end.Zip64 ? 0xFFFF : count);
    w.u32(end.Zip64 ? 0xFFFFFFFFu : cdSize);
    w.u32(end.Zip64 ? 0xFFFFFFFFu : cdStart);
    w.u16(static_cast<std::uint32_t>(end.Comment.size()));
    w.bytes(end.Comment);
    return w.Out;
}

}  // namespace rawzip
