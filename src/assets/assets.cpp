#include "assets/assets.h"

#include <zip.h>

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

struct archiveCloser {
    void operator()(zip_t* z) const { zip_discard(z); }  // opened read-only: nothing to write back
};
using archive = std::unique_ptr<zip_t, archiveCloser>;

std::span<std::uint8_t> region(ROMs& set, Region r) {
    switch (r) {
    case Region::Main: return set.Main;
    case Region::BG: return set.BG;
    case Region::FG: return set.FG;
    case Region::PROM: return set.PROM;
    }
    return {};
}

bool isTableName(std::string_view key) {
    for (const ROMFile& f : ROMFiles) {
        if (std::find(f.Names.begin(), f.Names.end(), key) != f.Names.end()) return true;
    }
    return false;
}

std::filesystem::path fsPath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string zipErrorText(int code) {
    zip_error_t err;
    zip_error_init_with_code(&err, code);
    std::string text = zip_error_strerror(&err);
    zip_error_fini(&err);
    return text;
}

// Classifies a failed open. The texts for a missing file and a directory come
// from the system's own error texts: the archive library's "No such file" and
// "Operation not supported" tell the user less.
LoadResult openFailure(const std::string& path, int code) {
    LoadResult r;
    std::string reason;
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(fsPath(path), ec);
    // Missing by the file system's word, not the archive library's (see below).
    if (st.type() == std::filesystem::file_type::not_found) {
        r.Error = LoadError::NotFound;
        reason = std::make_error_code(std::errc::no_such_file_or_directory).message();
    } else if (std::filesystem::is_directory(st)) {
        r.Error = LoadError::Unreadable;
        reason = std::make_error_code(std::errc::is_a_directory).message();
    } else if (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS || code == ZIP_ER_NOENT) {
        // The archive library also says "no such file" when a record it
        // needs inside an existing archive is absent (a size of 0xFFFFFFFF
        // without its 64-bit extension): that archive is damaged, not missing.
        r.Error = LoadError::NotArchive;
        reason = zipErrorText(code == ZIP_ER_NOENT ? ZIP_ER_INCONS : code);
    } else {
        r.Error = LoadError::Unreadable;
        reason = zipErrorText(code);
    }
    r.Text = std::string(BaseName(path)) + ": " + reason;
    return r;
}

// Reads one entry whole into data (sized to the entry's declared length).
// The archive library verifies the checksum when the end of the data is
// reached, so the read goes on until it reports the end; an entry that yields
// more bytes than it declared is refused rather than followed.
bool readWhole(zip_t* z, zip_uint64_t index, std::vector<std::uint8_t>& data) {
    zip_file_t* f = zip_fopen_index(z, index, 0);
    if (f == nullptr) return false;  // e.g. encrypted, or an unsupported method
    bool ok = true;
    std::size_t got = 0;
    while (got < data.size()) {
        const zip_int64_t n = zip_fread(f, data.data() + got, data.size() - got);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;  // shorter than declared: the checksum has been checked at this end
        got += static_cast<std::size_t>(n);
    }
    if (ok && got == data.size()) {
        std::uint8_t extra = 0;
        if (zip_fread(f, &extra, 1) != 0) ok = false;
    }
    if (zip_fclose(f) != 0) ok = false;
    data.resize(got);
    return ok;
}

}  // namespace

std::string_view BaseName(std::string_view path) {
#ifdef _WIN32
    constexpr std::string_view seps = "/\\";
#else
    constexpr std::string_view seps = "/";
#endif
    if (path.empty()) return ".";
    const std::size_t last = path.find_last_not_of(seps);
    if (last == std::string_view::npos) return path.substr(0, 1);  // only separators: the root
    path = path.substr(0, last + 1);
    const std::size_t sep = path.find_last_of(seps);
    return sep == std::string_view::npos ? path : path.substr(sep + 1);
}

std::string EntryKey(std::string_view name) {
    const std::size_t sep = name.find_last_of("/\\");
    if (sep != std::string_view::npos) name = name.substr(sep + 1);
    std::string key;
    key.reserve(name.size());
    for (char c : name) {
        if (c == '-') continue;
        key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return key;
}

std::string MissingError(std::span<const std::string> missing) {
    std::string text = "missing ROM files: ";
    for (std::size_t i = 0; i < missing.size(); ++i) {
        if (i > 0) text += ' ';
        text += missing[i];
    }
    return text;
}

std::string ShortText(const ShortEntry& e) {
    return e.Name + " in " + std::string(BaseName(e.Archive)) + " is " + std::to_string(e.Size) + " bytes; " +
           std::to_string(e.Needed) + " needed";
}

LoadResult Load(std::span<const std::string> paths) {
    std::map<std::string, std::vector<std::uint8_t>, std::less<>> found;
    std::map<std::string, std::string, std::less<>> foundIn;  // the archive each found entry came from
    for (const std::string& path : paths) {
        int code = ZIP_ER_OK;
        archive z(zip_open(path.c_str(), ZIP_RDONLY, &code));
        if (!z) return openFailure(path, code);

        const zip_int64_t count = zip_get_num_entries(z.get(), 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            const auto index = static_cast<zip_uint64_t>(i);
            zip_stat_t st;
            zip_stat_init(&st);
            if (zip_stat_index(z.get(), index, 0, &st) != 0) continue;
            if ((st.valid & ZIP_STAT_NAME) == 0 || (st.valid & ZIP_STAT_SIZE) == 0) continue;
            std::string key = EntryKey(st.name);
            // Only the board's own files are read, and none of them is large.
            if (!isTableName(key) || st.size > MaxEntryBytes) continue;
            std::vector<std::uint8_t> data(static_cast<std::size_t>(st.size));
            if (!readWhole(z.get(), index, data)) continue;
            foundIn.insert_or_assign(key, path);
            found.insert_or_assign(std::move(key), std::move(data));
        }
    }

    LoadResult r;
    for (const ROMFile& f : ROMFiles) {
        bool satisfied = false;
        std::optional<ShortEntry> tooShort;  // the first name present but short
        for (std::string_view name : f.Names) {
            const auto it = found.find(name);
            if (it == found.end()) continue;
            if (it->second.size() < f.Size) {
                if (!tooShort) tooShort = ShortEntry{std::string(f.Names.front()), foundIn.find(name)->second,
                                                     it->second.size(), f.Size};
                continue;
            }
            const std::span<std::uint8_t> dest = region(r.Set, f.Dest).subspan(f.Offset, f.Size);
            std::copy_n(it->second.begin(), f.Size, dest.begin());
            satisfied = true;
            break;
        }
        if (satisfied) continue;
        r.Missing.emplace_back(f.Names.front());
        if (tooShort) r.Short.push_back(std::move(*tooShort));
    }
    if (!r.Missing.empty()) {
        std::sort(r.Missing.begin(), r.Missing.end());
        std::sort(r.Short.begin(), r.Short.end(),
                  [](const ShortEntry& a, const ShortEntry& b) { return a.Name < b.Name; });
        r.Error = LoadError::Missing;
        r.Text = MissingError(r.Missing);
        r.Set = {};
    }
    return r;
}

}  // namespace assets
