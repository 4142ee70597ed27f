#pragma once
// The ROM set: the fourteen ROM images of the board, read out of ZIP archives.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace assets {

// The complete ROM set, filled once by Load and then only read.
struct ROMs {
    std::array<std::uint8_t, 16384> Main{};  // program ROM, processor 0x0000-0x3FFF
    std::array<std::uint8_t, 4096> BG{};     // background tiles: two bit planes of 2048 bytes
    std::array<std::uint8_t, 4096> FG{};     // foreground tiles: two bit planes of 2048 bytes
    std::array<std::uint8_t, 512> PROM{};    // colour PROM: two halves of 256 bytes
};

// Which field of ROMs a file fills.
enum class Region : std::uint8_t { Main, BG, FG, PROM };

// One row of the ROM file table.
struct ROMFile {
    // Accepted names, already in entry-key form, tried in order. Every row of
    // this board has one; the first is the name reported when the row is missing.
    std::array<std::string_view, 1> Names{};
    Region Dest = Region::Main;
    std::size_t Offset = 0;  // first byte inside Dest
    std::size_t Size = 0;    // bytes taken; a shorter entry does not satisfy the row
};

inline constexpr std::array<ROMFile, 14> ROMFiles{{
    {{"ic45"}, Region::Main, 0x0000, 2048},
    {{"ic46"}, Region::Main, 0x0800, 2048},
    {{"ic47"}, Region::Main, 0x1000, 2048},
    {{"ic48"}, Region::Main, 0x1800, 2048},
    {{"h5ic49.5a"}, Region::Main, 0x2000, 2048},
    {{"h6ic50.6a"}, Region::Main, 0x2800, 2048},
    {{"h7ic51.7a"}, Region::Main, 0x3000, 2048},
    {{"h8ic52.8a"}, Region::Main, 0x3800, 2048},
    {{"ic23.3d"}, Region::BG, 0x000, 2048},
    {{"ic24.4d"}, Region::BG, 0x800, 2048},
    {{"b1ic39.3b"}, Region::FG, 0x000, 2048},
    {{"b2ic40.4b"}, Region::FG, 0x800, 2048},
    {{"mmi6301.ic40"}, Region::PROM, 0x000, 256},
    {{"mmi6301.ic41"}, Region::PROM, 0x100, 256},
}};

// An entry larger than this is never read: no image of this board exceeds
// 4 KiB, and a crafted archive must not make the loader allocate gigabytes.
inline constexpr std::uint64_t MaxEntryBytes = 1u << 20;

namespace detail {
constexpr std::size_t regionSize(Region r) {
    switch (r) {
    case Region::Main: return sizeof(ROMs::Main);
    case Region::BG: return sizeof(ROMs::BG);
    case Region::FG: return sizeof(ROMs::FG);
    case Region::PROM: return sizeof(ROMs::PROM);
    }
    return 0;
}

// Each region is filled exactly once, by consecutive rows in address order,
// so a complete set leaves no byte of ROMs unwritten.
constexpr bool tableTilesRegions() {
    for (Region r : {Region::Main, Region::BG, Region::FG, Region::PROM}) {
        std::size_t next = 0;
        for (const ROMFile& f : ROMFiles) {
            if (f.Dest != r) continue;
            if (f.Offset != next || f.Size == 0 || f.Size > MaxEntryBytes) return false;
            next += f.Size;
        }
        if (next != regionSize(r)) return false;
    }
    return true;
}

// Names are compared with entry keys, so they must already be keys.
constexpr bool tableNamesAreKeys() {
    for (const ROMFile& f : ROMFiles) {
        for (std::string_view n : f.Names) {
            if (n.empty()) return false;
            for (char c : n) {
                if ((c >= 'A' && c <= 'Z') || c == '-' || c == '/' || c == '\\') return false;
            }
        }
    }
    return true;
}
}  // namespace detail

static_assert(detail::tableTilesRegions());
static_assert(detail::tableNamesAreKeys());

enum class LoadError : std::uint8_t {
    None,        // the set is complete
    NotFound,    // an archive path names nothing
    NotArchive,  // the file is not a ZIP archive, or a damaged one
    Unreadable,  // any other failure to open an archive (a directory, no permission)
    Missing,     // some images are absent, damaged or too short
};

// An image that was found but holds fewer bytes than its row takes: it is
// listed as missing, and this says why.
struct ShortEntry {
    std::string Name;          // the row's first name, as listed in Missing
    std::string Archive;       // the path of the archive it came from, as given
    std::uint64_t Size = 0;    // bytes it holds
    std::uint64_t Needed = 0;  // bytes the row takes
};

// An image that is in an archive but cannot be read: its data is damaged.
// It is not listed as missing: the file is there, and the player should look
// for a good copy, not for a name.
struct DamagedEntry {
    std::string Name;      // the row's first name
    std::string Archive;   // the path of the archive it came from, as given
    std::string Reason;    // "CRC mismatch", "cannot be inflated", ...
};

struct [[nodiscard]] SetLoad {
    LoadError Error = LoadError::None;
    ROMs Set{};                        // meaningful only when Error is None
    std::string Text;                  // the error's text, empty on success
    std::vector<std::string> Missing;  // sorted first names of rows no archive has an image for
    std::vector<DamagedEntry> Damaged; // rows whose only images are damaged, sorted by Name
    std::vector<ShortEntry> Short;     // the missing rows whose image was too short, sorted by Name

    [[nodiscard]] bool Ok() const { return Error == LoadError::None; }
};

// Reads the ROM set out of the archives at paths (UTF-8), in order; an entry
// replaces an earlier entry with the same key, also one from an earlier
// archive; a damaged entry replaces nothing. An archive that cannot be
// opened fails the whole load with the text "<last path element>:
// <reason>"; an incomplete set gives Missing and the text of SetProblem.
[[nodiscard]] SetLoad Load(std::span<const std::string> paths);

// "missing ROM files: " and the names joined with single spaces.
[[nodiscard]] std::string MissingError(std::span<const std::string> missing);

// "ic45: damaged (CRC mismatch)".
[[nodiscard]] std::string DamagedText(const DamagedEntry& e);

// The text of an incomplete set: MissingError alone when nothing is damaged;
// otherwise that (when anything is missing) and each DamagedText, joined
// with "; ".
[[nodiscard]] std::string SetProblem(std::span<const std::string> missing, std::span<const DamagedEntry> damaged);

// "ic45 in set.zip is 100 bytes; 2048 needed" (the archive's last path element).
[[nodiscard]] std::string ShortText(const ShortEntry& e);

// The key an entry name is matched by: its last path element (the slash and
// the backslash both separate), lower-cased, with every "-" removed. Empty for
// a directory entry.
[[nodiscard]] std::string EntryKey(std::string_view name);

// Whether loading a set reads the entry of this raw name and claimed size:
// one of the table's files, no larger than MaxEntryBytes. A host that
// prepares entries before the load (the browser page inflates them) does so
// for these only.
[[nodiscard]] bool ReadsEntry(std::string_view name, std::uint64_t size);

// The last element of a file system path, as the platform separates it;
// trailing separators are ignored, "." for an empty path.
[[nodiscard]] std::string_view BaseName(std::string_view path);

}  // namespace assets
