#pragma once
// A reader of ZIP archives that trusts nothing an archive says: it walks the
// central directory one record at a time (any number of entries in bounded
// memory), checks every offset and size against the file before using it,
// and reads an entry only into a buffer the caller sized, verifying its
// checksum. Stored and deflated entries are read; anything else (encrypted,
// other methods) is refused entry by entry.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/files.h"

namespace assets {

// Where the archive's bytes come from: a file, or memory (the fuzz target).
class ByteSource {
public:
    virtual ~ByteSource() = default;
    [[nodiscard]] virtual std::uint64_t Size() const = 0;
    // Copies out.size() bytes from offset; false when they are not all there
    // or the read failed.
    [[nodiscard]] virtual bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes(bytes) {}
    [[nodiscard]] std::uint64_t Size() const override { return bytes.size(); }
    [[nodiscard]] bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override;

private:
    std::span<const std::uint8_t> bytes;
};

class FileSource final : public ByteSource {
public:
    // Opens path; Ok() tells whether that worked, and Code() why not.
    explicit FileSource(const std::filesystem::path& path) : opened(file.Open(path)) {}
    [[nodiscard]] bool Ok() const { return opened.Ok(); }
    // The system's error code of a failed open, 0 when none is known.
    [[nodiscard]] int Code() const { return opened.Code; }
    [[nodiscard]] std::uint64_t Size() const override { return file.Size(); }
    [[nodiscard]] bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override;

private:
    files::ReadOnlyFile file;
    files::FileResult opened;
};

// Why one entry could not be read whole (the archive itself may be sound).
enum class EntryFault : std::uint8_t {
    None,
    Encrypted,     // the entry is encrypted
    Method,        // a compression method other than stored or deflated
    Header,        // its local header is missing, or its data lies outside the file
    Sizes,         // a stored entry whose two sizes disagree
    Inflate,       // the deflated data is corrupt, ends early, or holds more than declared
    ReadFailed,    // the file could not be read
    CRC,           // the data is whole but its checksum is wrong
};

// The fault for the user: "CRC mismatch", "cannot be inflated", ...; "" for None.
[[nodiscard]] std::string_view FaultText(EntryFault f);

enum class ZipError : std::uint8_t {
    None,
    NotArchive,  // no end-of-directory record: not a ZIP archive at all
    Damaged,     // a ZIP archive whose directory contradicts itself or the file
    Unsupported, // an archive split over several files
    ReadFailed,  // the file could not be read
};

// One record of the central directory, sizes as claimed (already checked to
// lie inside the file for the compressed data's start, not its length).
struct ZipEntry {
    std::string Name;             // raw bytes of the name
    std::uint64_t Size = 0;       // claimed uncompressed size
    std::uint64_t Packed = 0;     // claimed compressed size
    std::uint64_t Offset = 0;     // of the local header
    std::uint32_t CRC = 0;
    std::uint16_t Method = 0;     // 0 stored, 8 deflated
    std::uint16_t Flags = 0;      // bit 0: encrypted, bit 11: the name is UTF-8
};

class ZipReader {
public:
    // Reads the end records and positions at the first directory record.
    // The source must outlive the reader.
    [[nodiscard]] ZipError Open(ByteSource& src);

    // The next directory record into e; false at the end or when the
    // directory is damaged (Error() then says so).
    [[nodiscard]] bool Next(ZipEntry& e);

    // Reads e's data into out, resized to e.Size, which the caller has
    // bounded. False, with out's contents unspecified, when the entry cannot
    // be read whole: encrypted, an unknown method, a bad local header, data
    // outside the file, sizes that disagree, more or fewer bytes than
    // declared, a wrong checksum.
    [[nodiscard]] bool Read(const ZipEntry& e, std::vector<std::uint8_t>& out);
    // Why the last Read returned false; None after one that succeeded.
    [[nodiscard]] EntryFault Fault() const { return fault; }

    // Where e's data starts in the archive (its Packed bytes from there),
    // for a host that inflates entries itself before they are read (see
    // inflated.h); false when Read would refuse the entry before its data.
    [[nodiscard]] bool DataAt(const ZipEntry& e, std::uint64_t& at);

    [[nodiscard]] ZipError Error() const { return error; }
    // What is wrong, for the user: "" without an error.
    [[nodiscard]] const std::string& Text() const { return text; }

private:
    bool fail(ZipError code, std::string why);
    EntryFault readEntry(const ZipEntry& e, std::vector<std::uint8_t>& out);
    bool findEnd(std::uint64_t& cdStart, std::uint64_t& cdSize, std::uint64_t& count);

    ByteSource* src = nullptr;
    std::uint64_t pos = 0;        // next directory record
    std::uint64_t cdEnd = 0;      // first byte after the directory
    std::uint64_t left = 0;       // records still to come
    std::vector<std::uint8_t> extra;  // the current record's extra field (at most 64 KiB)
    ZipError error = ZipError::None;
    EntryFault fault = EntryFault::None;
    std::string text;
};

}  // namespace assets
