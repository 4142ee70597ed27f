/*
 * Builds the board's ROM images in two passes. The first walks the archives in order and keeps the
 * bytes of recognised entries in maps keyed by EntryKey; the second goes through ROMFiles and
 * copies a row's bytes into its region, or records the row as missing, short or damaged. A failure
 * to open or walk an archive ends the load at once, while bad or absent entries are gathered and
 * reported together.
 */
#include "assets/assets.h"
#include "assets/zip.h"
#include "files/files.h"


#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

namespace assets {
namespace {

// The span aliases the array inside set, so writing through it fills the set, and it must not
// outlive it.
std::span<std::uint8_t> region(ROMs& set, Region r) {
    switch (r) {
    case Region::Main: return set.Main;
    case Region::BG: return set.BG;
    case Region::FG: return set.FG;
    case Region::PROM: return set.PROM;
    }
    return {};
}

// The comparison is exact, so key must already have been through EntryKey: "IC-45" would not match
// "ic45".
bool isTableName(std::string_view key) {
    for (const ROMFile& f : ROMFiles) {
        if (std::find(f.Names.begin(), f.Names.end(), key) != f.Names.end()) return true;
    }
    return false;
}

// Going through char8_t makes the path constructor take the bytes as UTF-8; a plain char string
// would be read in the platform's native narrow encoding.
std::filesystem::path fsPath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Classifies a failed open. A path that names nothing or a folder is told
// apart from a file that is there but cannot be read, and a damaged archive
// is never reported as missing.
SetLoad openFailure(const std::string& path, LoadError code, std::string reason) {
    SetLoad r;
    std::error_code ec;
    // This overload reports through ec instead of throwing. When the status cannot be determined,
    // neither branch below matches and the caller's code and reason stand.
    const std::filesystem::file_status st = std::filesystem::status(fsPath(path), ec);
    if (st.type() == std::filesystem::file_type::not_found) {
        r.Error = LoadError::NotFound;
        reason = std::make_error_code(std::errc::no_such_file_or_directory).message();
    } else if (std::filesystem::is_directory(st)) {
        r.Error = LoadError::Unreadable;
        reason = std::make_error_code(std::errc::is_a_directory).message();
    } else {
        r.Error = code;
    }
    r.Text = std::string(BaseName(path)) + ": " + reason;
    return r;
}

// Load calls this only after an error. Unsupported and ReadFailed both become Unreadable.
LoadError loadError(ZipError e) {
    return e == ZipError::NotArchive || e == ZipError::Damaged ? LoadError::NotArchive : LoadError::Unreadable;
}

}  // namespace

std::string_view BaseName(std::string_view path) {
    const std::string_view seps = files::PathSeparators();
    if (path.empty()) return ".";
    const std::size_t last = path.find_last_not_of(seps);
    if (last == std::string_view::npos) return path.substr(0, 1);  // only separators: the root
    // With "/" as separator, "roms/set.zip/" is first cut to "roms/set.zip", then the separator at
    // index 4 leaves "set.zip".
    path = path.substr(0, last + 1);
    const std::size_t sep = path.find_last_of(seps);
    return sep == std::string_view::npos ? path : path.substr(sep + 1);
}

std::string EntryKey(std::string_view name) {
    const std::size_t sep = name.find_last_of("/\\");
    if (sep != std::string_view::npos) name = name.substr(sep + 1);
    std::string key;
    key.reserve(name.size());
    // Only ASCII letters are folded, whatever the locale: "roms/B1-IC39.3B" gives "b1ic39.3b".
    for (char c : name) {
        if (c == '-') continue;
        key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return key;
}

// An oversized entry is skipped as if absent, so without another copy its row is reported missing,
// not damaged.
bool ReadsEntry(std::string_view name, std::uint64_t size) {
    return size <= MaxEntryBytes && isTableName(EntryKey(name));
}

std::string MissingError(std::span<const std::string> missing) {
    std::string text = "missing ROM files: ";
    for (std::size_t i = 0; i < missing.size(); ++i) {
        if (i > 0) text += ' ';
        text += missing[i];
    }
    return text;
}

std::string DamagedText(const DamagedEntry& e) { return e.Name + ": damaged (" + e.Reason + ")"; }

std::string SetProblem(std::span<const std::string> missing, std::span<const DamagedEntry> damaged) {
    std::string text = missing.empty() ? std::string() : MissingError(missing);
    for (const DamagedEntry& d : damaged) {
        if (!text.empty()) text += "; ";
        text += DamagedText(d);
    }
    return text;
}

std::string ShortText(const ShortEntry& e) {
    return e.Name + " in " + std::string(BaseName(e.Archive)) + " is " + std::to_string(e.Size) + " bytes; " +
           std::to_string(e.Needed) + " needed";
}

SetLoad Load(std::span<const std::string> paths) {
    // std::less<> lets the table's string_view names be looked up without building a std::string.
    std::map<std::string, std::vector<std::uint8_t>, std::less<>> found;
    std::map<std::string, std::string, std::less<>> foundIn;  // the archive each found entry came from
    std::map<std::string, DamagedEntry, std::less<>> damaged;  // entries that could not be read, by key
    ZipEntry e;
    std::vector<std::uint8_t> data;
    for (const std::string& path : paths) {
        FileSource file(fsPath(path));
        if (!file.Ok()) {
            // A code of 0 carries no reason, and its system message would read like success, so a
            // fixed text is used instead.
            const int err = file.Code();
            return openFailure(path, LoadError::Unreadable,
                               err != 0 ? std::generic_category().message(err) : "cannot be opened");
        }
        ZipReader z;
        if (z.Open(file) != ZipError::None) return openFailure(path, loadError(z.Error()), z.Text());

        while (z.Next(e)) {
            // Only the board's own files are read, and none of them is large.
            if (!ReadsEntry(e.Name, e.Size)) continue;
            std::string key = EntryKey(e.Name);
            if (!z.Read(e, data)) {
                // Name stays empty until a row claims the entry below. found is left alone, so a
                // good copy from before or after still satisfies the row.
                damaged.insert_or_assign(key, DamagedEntry{{}, path, std::string(FaultText(z.Fault()))});
                continue;
            }
            foundIn.insert_or_assign(key, path);
            // key is moved only now, after foundIn has copied it; data is copied because the next
            // Read reuses the buffer.
            found.insert_or_assign(std::move(key), data);
        }
        // Next returns false both at the end and on a broken directory; only Error tells them
        // apart.
        if (z.Error() != ZipError::None) return openFailure(path, loadError(z.Error()), z.Text());
    }

    SetLoad r;
    for (const ROMFile& f : ROMFiles) {
        bool satisfied = false;
        std::optional<ShortEntry> tooShort;  // the first name present but short
        for (std::string_view name : f.Names) {
            const auto it = found.find(name);
            if (it == found.end()) continue;
            // A longer entry is accepted, and only its first f.Size bytes are used.
            if (it->second.size() < f.Size) {
                // This lookup cannot fail: found and foundIn always receive the same keys.
                if (!tooShort) tooShort = ShortEntry{std::string(f.Names.front()), foundIn.find(name)->second,
                                                     it->second.size(), f.Size};
                continue;
            }
            // For ic46 this is Main from 0x0800 to 0x0FFF. The header's static_assert on the table
            // keeps the range inside the region.
            const std::span<std::uint8_t> dest = region(r.Set, f.Dest).subspan(f.Offset, f.Size);
            std::copy_n(it->second.begin(), f.Size, dest.begin());
            satisfied = true;
            break;
        }
        if (satisfied) continue;
        // A short copy takes precedence over a damaged one: the row is then listed in Missing and
        // Short, not in Damaged.
        if (!tooShort) {
            // Found by a name, but no copy of it could be read.
            const auto bad = std::find_if(f.Names.begin(), f.Names.end(),
                                          [&](std::string_view n) { return damaged.contains(n); });
            if (bad != f.Names.end()) {
                DamagedEntry d = damaged.find(*bad)->second;
                d.Name = std::string(f.Names.front());
                r.Damaged.push_back(std::move(d));
                continue;
            }
        }
        r.Missing.emplace_back(f.Names.front());
        if (tooShort) r.Short.push_back(std::move(*tooShort));
    }
    // Short needs no test of its own, since each short row was also added to Missing.
    if (!r.Missing.empty() || !r.Damaged.empty()) {
        std::sort(r.Missing.begin(), r.Missing.end());
        std::sort(r.Short.begin(), r.Short.end(),
                  [](const ShortEntry& a, const ShortEntry& b) { return a.Name < b.Name; });
        std::sort(r.Damaged.begin(), r.Damaged.end(),
                  [](const DamagedEntry& a, const DamagedEntry& b) { return a.Name < b.Name; });
        r.Error = LoadError::Missing;
        r.Text = SetProblem(r.Missing, r.Damaged);
        // Rows copied before the failure was known are wiped, so no partly filled set is returned.
        r.Set = {};
    }
    return r;
}

}  // namespace assets
