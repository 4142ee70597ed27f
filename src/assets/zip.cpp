#include "assets/zip.h"

#include "quelbar_zlib.h"

#include <algorithm>
#include <array>
#include <limits>

#include "assets/inflate.h"
#include "utf8/utf8.h"

namespace assets {
namespace {

constexpr std::uint32_t sigLocal = 0x04034B50;
constexpr std::uint32_t sigCentral = 0x02014B50;
constexpr std::uint32_t sigEnd = 0x06054B50;
constexpr std::uint32_t sigEnd64 = 0x06064B50;
constexpr std::uint32_t sigLocator64 = 0x07064B50;

constexpr std::uint64_t endSize = 22;       // end-of-directory record without its comment
constexpr std::uint64_t locatorSize = 20;   // ZIP64 end locator
constexpr std::uint64_t end64Size = 56;     // ZIP64 end record without its extensible data
constexpr std::uint64_t centralSize = 46;   // directory record without name, extra, comment
constexpr std::uint64_t localSize = 30;     // local header without name and extra
constexpr std::uint64_t maxComment = 0xFFFF;

constexpr std::uint16_t flagEncrypted = 0x0001;
constexpr std::uint16_t flagUTF8 = 0x0800;
constexpr std::uint16_t methodStored = 0;
constexpr std::uint16_t methodDeflated = 8;

std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t u32(const std::uint8_t* p) { return u16(p) | static_cast<std::uint32_t>(u16(p + 2)) << 16; }
std::uint64_t u64(const std::uint8_t* p) { return u32(p) | static_cast<std::uint64_t>(u32(p + 4)) << 32; }

// True when [offset, offset + n) lies inside [0, limit), without overflow.
bool within(std::uint64_t offset, std::uint64_t n, std::uint64_t limit) {
    return offset <= limit && n <= limit - offset;
}

// A name flagged as UTF-8 must be well-formed UTF-8 without control
// characters other than tab, CR and LF (DEL is allowed): another reader
// would refuse or mangle such a name, so the archive is taken as damaged.
bool cleanUTF8(std::string_view name) {
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\t' && c != '\r' && c != '\n') return false;
    }
    return utf8::Valid(name);
}

}  // namespace

bool MemorySource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) {
    if (!within(offset, out.size(), bytes.size())) return false;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    return true;
}

bool FileSource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) {
    return Ok() && file.ReadAt(offset, reinterpret_cast<char*>(out.data()), out.size()).Ok();
}

bool ZipReader::fail(ZipError code, std::string why) {
    error = code;
    text = std::move(why);
    left = 0;
    return false;
}

// Finds the end-of-directory record: the last one in the final 64 KiB + 22
// bytes whose comment reaches exactly to the end of the file, so that a
// comment holding the record's signature is not taken for the record.
bool ZipReader::findEnd(std::uint64_t& cdStart, std::uint64_t& cdSize, std::uint64_t& count) {
    const std::uint64_t size = src->Size();
    if (size < endSize) return fail(ZipError::NotArchive, "not a ZIP archive");
    const std::uint64_t tailStart = size - std::min<std::uint64_t>(size, endSize + maxComment);
    std::vector<std::uint8_t> tail(static_cast<std::size_t>(size - tailStart));
    if (!src->ReadAt(tailStart, tail)) return fail(ZipError::ReadFailed, "the file could not be read");

    std::uint64_t at = tail.size() - endSize + 1;
    const std::uint8_t* rec = nullptr;
    while (at-- > 0) {
        const std::uint8_t* p = tail.data() + at;
        if (u32(p) == sigEnd && at + endSize + u16(p + 20) == tail.size()) {
            rec = p;
            break;
        }
    }
    if (rec == nullptr) return fail(ZipError::NotArchive, "not a ZIP archive");
    const std::uint64_t endAt = tailStart + at;
    std::uint32_t disk = u16(rec + 4), cdDisk = u16(rec + 6);
    std::uint64_t onDisk = u16(rec + 8);
    count = u16(rec + 10);
    cdSize = u32(rec + 12);
    cdStart = u32(rec + 16);
    std::uint64_t dirLimit = endAt;  // the directory ends before the end records

    // A ZIP64 locator right before the record points at the 64-bit end record.
    std::array<std::uint8_t, locatorSize> loc{};
    if (endAt >= locatorSize && src->ReadAt(endAt - locatorSize, loc) && u32(loc.data()) == sigLocator64) {
        const std::uint64_t end64At = u64(loc.data() + 8);
        std::array<std::uint8_t, end64Size> e64{};
        if (!within(end64At, end64Size, endAt - locatorSize) || !src->ReadAt(end64At, e64) ||
            u32(e64.data()) != sigEnd64)
            return fail(ZipError::Damaged, "damaged ZIP archive: ZIP64 end record out of bounds");
        disk = u32(e64.data() + 16);
        cdDisk = u32(e64.data() + 20);
        onDisk = u64(e64.data() + 24);
        count = u64(e64.data() + 32);
        cdSize = u64(e64.data() + 40);
        cdStart = u64(e64.data() + 48);
        dirLimit = end64At;
    }
    if (disk != 0 || cdDisk != 0 || onDisk != count)
        return fail(ZipError::Unsupported, "archives split over several files are not supported");
    if (!within(cdStart, cdSize, dirLimit))
        return fail(ZipError::Damaged, "damaged ZIP archive: central directory out of bounds");
    if (count > cdSize / centralSize)
        return fail(ZipError::Damaged, "damaged ZIP archive: more entries claimed than the directory holds");
    return true;
}

ZipError ZipReader::Open(ByteSource& source) {
    *this = ZipReader{};
    src = &source;
    std::uint64_t cdStart = 0, cdSize = 0, count = 0;
    if (!findEnd(cdStart, cdSize, count)) return error;
    pos = cdStart;
    cdEnd = cdStart + cdSize;
    left = count;
    return ZipError::None;
}

bool ZipReader::Next(ZipEntry& e) {
    if (left == 0) return false;
    std::array<std::uint8_t, centralSize> h{};
    if (!within(pos, centralSize, cdEnd))
        return fail(ZipError::Damaged, "damaged ZIP archive: central directory shorter than claimed");
    if (!src->ReadAt(pos, h)) return fail(ZipError::ReadFailed, "the file could not be read");
    if (u32(h.data()) != sigCentral)
        return fail(ZipError::Damaged, "damaged ZIP archive: bad central directory record");
    const std::uint64_t nameLen = u16(h.data() + 28), extraLen = u16(h.data() + 30), commentLen = u16(h.data() + 32);
    if (!within(pos, centralSize + nameLen + extraLen + commentLen, cdEnd))
        return fail(ZipError::Damaged, "damaged ZIP archive: central directory record out of bounds");

    e.Flags = u16(h.data() + 8);
    e.Method = u16(h.data() + 10);
    e.CRC = u32(h.data() + 16);
    e.Packed = u32(h.data() + 20);
    e.Size = u32(h.data() + 24);
    e.Offset = u32(h.data() + 42);
    e.Name.resize(nameLen);
    extra.resize(extraLen);
    if (!src->ReadAt(pos + centralSize, std::span(reinterpret_cast<std::uint8_t*>(e.Name.data()), nameLen)) ||
        !src->ReadAt(pos + centralSize + nameLen, extra))
        return fail(ZipError::ReadFailed, "the file could not be read");

    // A 32-bit field of all ones means: the real value is in the ZIP64 extra
    // block, the fields present in this order. Without that block the record
    // gives no size at all, and a guess could be anything.
    std::uint64_t* wide[] = {&e.Size, &e.Packed, &e.Offset};
    const bool needs64 = std::any_of(std::begin(wide), std::end(wide), [](const std::uint64_t* v) { return *v == 0xFFFFFFFFu; });
    if (needs64) {
        bool found = false;
        for (std::size_t at = 0; at + 4 <= extra.size() && !found;) {
            const std::size_t id = u16(&extra[at]), len = u16(&extra[at + 2]);
            if (at + 4 + len > extra.size()) break;
            if (id == 0x0001) {
                std::size_t field = at + 4;
                found = true;
                for (std::uint64_t* v : wide) {
                    if (*v != 0xFFFFFFFFu) continue;
                    if (field + 8 > at + 4 + len) {
                        found = false;
                        break;
                    }
                    *v = u64(&extra[field]);
                    field += 8;
                }
            }
            at += 4 + len;
        }
        if (!found) return fail(ZipError::Damaged, "damaged ZIP archive: a 64-bit size without its ZIP64 record");
    }
    if ((e.Flags & flagUTF8) != 0 && !cleanUTF8(e.Name))
        return fail(ZipError::Damaged, "damaged ZIP archive: an entry name marked as UTF-8 is not clean UTF-8");

    pos += centralSize + nameLen + extraLen + commentLen;
    left--;
    return true;
}

bool ZipReader::DataAt(const ZipEntry& e, std::uint64_t& at) {
    if ((e.Flags & flagEncrypted) != 0) return false;
    if (e.Method != methodStored && e.Method != methodDeflated) return false;
    if (e.Size > std::numeric_limits<uInt>::max()) return false;

    std::array<std::uint8_t, localSize> h{};
    if (!src->ReadAt(e.Offset, h) || u32(h.data()) != sigLocal) return false;
    at = e.Offset + localSize + u16(h.data() + 26) + u16(h.data() + 28);
    return within(at, e.Packed, src->Size());
}

bool ZipReader::Read(const ZipEntry& e, std::vector<std::uint8_t>& out) {
    out.clear();
    fault = readEntry(e, out);
    return fault == EntryFault::None;
}

EntryFault ZipReader::readEntry(const ZipEntry& e, std::vector<std::uint8_t>& out) {
    if ((e.Flags & flagEncrypted) != 0) return EntryFault::Encrypted;
    if (e.Method != methodStored && e.Method != methodDeflated) return EntryFault::Method;
    std::uint64_t dataAt = 0;
    if (!DataAt(e, dataAt)) return EntryFault::Header;

    out.resize(static_cast<std::size_t>(e.Size));
    if (e.Method == methodStored) {
        // Stored data is its own size: two sizes that disagree say nothing
        // about which one is true.
        if (e.Packed != e.Size) return EntryFault::Sizes;
        if (!src->ReadAt(dataAt, out)) return EntryFault::ReadFailed;
    } else if (!inflateEntry(*src, dataAt, e.Packed, out)) {
        return EntryFault::Inflate;
    }
    return crc32(0, out.data(), static_cast<uInt>(out.size())) == e.CRC ? EntryFault::None : EntryFault::CRC;
}

std::string_view FaultText(EntryFault f) {
    switch (f) {
    case EntryFault::None: return "";
    case EntryFault::Encrypted: return "encrypted";
    case EntryFault::Method: return "unknown compression method";
    case EntryFault::Header: return "bad local header";
    case EntryFault::Sizes: return "sizes disagree";
    case EntryFault::Inflate: return "cannot be inflated";
    case EntryFault::ReadFailed: return "cannot be read";
    case EntryFault::CRC: return "CRC mismatch";
    }
    return "";
}

}  // namespace assets
