/*
 * Builds ZIP archives from patterned data in a temporary folder, damages some of them on disk, and
 * checks what the loader reports. One table of names and sizes drives both the archives and the
 * expected ROM regions, so the expected bytes do not depend on the loader's own table. In the main
 * test, data runs from a case's entries through the written archives to the load, whose regions,
 * lists and message are then compared. Damage has to be done between writing and loading. The
 * remaining tests check the text helpers without touching the disk.
 */
#include "assets/assets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/zipfile.h"
#include "support/file_bytes.h"

namespace {

using testzip::Entry;
using testzip::Method;
using testzip::Pattern;

// The fourteen files in board order, with the seed each gets in a full set.
struct file {
    // Written as a lookup key: lower case, no dashes, no folder. The cases derive their other
    // spellings from it.
    std::string_view Name;
    // Bytes the row needs. A shorter entry is expected to be reported as short, a longer one to be
    // cut to this length.
    std::size_t Size;
};
// The order matters: expectedSet() picks a region by row number, and some cases erase or cut
// entries by position. The rows add up to 16384 bytes of program, 4096 each for BG and FG, and 512
// of PROM.
constexpr std::array<file, 14> files{{
    {"ic45", 2048}, {"ic46", 2048}, {"ic47", 2048}, {"ic48", 2048},
    {"h5ic49.5a", 2048}, {"h6ic50.6a", 2048}, {"h7ic51.7a", 2048}, {"h8ic52.8a", 2048},
    {"ic23.3d", 2048}, {"ic24.4d", 2048},
    {"b1ic39.3b", 2048}, {"b2ic40.4b", 2048},
    {"mmi6301.ic40", 256}, {"mmi6301.ic41", 256},
}};

// Seeds run from 1 to 14. Pattern adds seed * 31 modulo 256, so two rows differ at every shared
// position and a swapped pair of files shows up as a mismatch.
std::uint8_t seedOf(std::size_t row) { return static_cast<std::uint8_t>(row + 1); }

// The full set written independently of the loader's table: the program files
// one after the other, then the two halves of each tile ROM and of the PROM.
assets::ROMs expectedSet() {
    assets::ROMs set;
    std::vector<std::uint8_t> main, bg, fg, prom;
    for (std::size_t r = 0; r < files.size(); ++r) {
        const auto data = Pattern(files[r].Size, seedOf(r));
        // Rows 0-7 go to main, 8-9 to bg, 10-11 to fg and 12-13 to prom. Appending in row order
        // fixes the offset: row 9 lands at bytes 2048 to 4095 of BG.
        auto& to = r < 8 ? main : r < 10 ? bg : r < 12 ? fg : prom;
        to.insert(to.end(), data.begin(), data.end());
    }
    // std::copy does not check the destination, so each region must be at least as long as the
    // rows gathered for it.
    std::copy(main.begin(), main.end(), set.Main.begin());
    std::copy(bg.begin(), bg.end(), set.BG.begin());
    std::copy(fg.begin(), fg.end(), set.FG.begin());
    std::copy(prom.begin(), prom.end(), set.PROM.begin());
    return set;
}

// All fourteen files, the name of row r written as name(r).
template <typename F>
std::vector<Entry> fullSet(F name) {
    std::vector<Entry> v;
    // Entries keep the row order, so index 4 of the result is h5ic49.5a and the first eight are
    // the program files. The How member is left at its default, Deflate.
    for (std::size_t r = 0; r < files.size(); ++r) v.push_back({name(r), Pattern(files[r].Size, seedOf(r))});
    return v;
}

std::vector<Entry> plainSet() {
    return fullSet([](std::size_t r) { return std::string(files[r].Name); });
}

// The full set with one file replaced.
std::vector<Entry> setWith(std::string_view name, Entry replacement) {
    std::vector<Entry> v = plainSet();
    for (Entry& e : v) {
        // The replacement keeps the old entry's position. It is moved from on the first match, so
        // name must occur once; a name that matches nothing leaves the set unchanged.
        if (e.Name == name) e = std::move(replacement);
    }
    return v;
}

std::string upper(std::string_view s) {
    std::string u(s);
    // Only ASCII letters change; digits and dots pass through, so h5ic49.5a becomes H5IC49.5A.
    for (char& c : u) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return u;
}

// Flips one byte inside the stored data of the entry holding needle, so that
// its checksum no longer matches.
void corrupt(const std::string& zip, const std::vector<std::uint8_t>& needle) {
    // The search is for raw bytes, so the entry must have been written with Method::Store;
    // deflated data would not contain needle. The first occurrence is the one changed.
    auto bytes = testfs::ReadByteValues(zip);
    const auto at = std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end());
    // A failed ASSERT returns from this helper only; the calling test goes on. Offset 100 below
    // requires a needle longer than 100 bytes, and flipping a bit in place leaves all lengths and
    // offsets in the archive as they were.
    ASSERT_NE(at, bytes.end()) << "stored data not found in the archive";
    *(at + 100) ^= 0x01;
    testfs::WriteBytes(zip, bytes);
}

// Makes the deflated data of the entry named name in zip start with a block
// of the reserved type, which no inflater accepts.
void breakDeflate(const std::string& zip, std::string_view name) {
    auto bytes = testfs::ReadByteValues(zip);
    // Signature of a ZIP local file header, which sits directly before each entry's data.
    const std::vector<std::uint8_t> sig{'P', 'K', 3, 4};
    for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), sig.begin(), sig.end())) != bytes.end(); ++at) {
        const auto i = static_cast<std::size_t>(at - bytes.begin());
        // The header holds the name length at offset 26 and the extra field length at 28, both
        // little-endian. The name starts at 30, and the data follows the name and the extra field:
        // for ic46 with no extra field, at i + 34.
        const std::size_t nameLen = bytes[i + 26] | (bytes[i + 27] << 8);
        const std::size_t extraLen = bytes[i + 28] | (bytes[i + 29] << 8);
        if (std::string_view(reinterpret_cast<const char*>(&bytes[i + 30]), nameLen) != name) continue;
        bytes[i + 30 + nameLen + extraLen] = 0x07;  // final block, type 3 (reserved)
        testfs::WriteBytes(zip, bytes);
        return;
    }
    FAIL() << name << " not found in " << zip;
}

class LoadTest : public ::testing::Test {
protected:
    // Writes the archives as a.zip, b.zip, ... and returns their paths.
    std::vector<std::string> write(const std::vector<std::vector<Entry>>& archives) {
        // Paths come back in archive order, which is the order Load receives them. Cases in one
        // test reuse the names a.zip and b.zip, but only the returned paths are loaded, so a b.zip
        // left by an earlier case plays no part.
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < archives.size(); ++i) {
            const auto p = tmp.Path() / (std::string(1, static_cast<char>('a' + i)) + ".zip");
            std::string why;
            // EXPECT rather than ASSERT, because this function returns a value. The path is added
            // even after a failed write, so indexes still match the archives.
            EXPECT_TRUE(testzip::Write(p, archives[i], &why)) << why;
            paths.push_back(p.string());
        }
        return paths;
    }
    // Googletest makes a new fixture for each test, so each gets its own folder, removed when the
    // fixture is destroyed.
    testzip::TempDir tmp;
};

struct loadCase {
    std::string Name;
    // In load order: the cases expect a usable entry in a later archive to take the place of an
    // earlier one.
    std::vector<std::vector<Entry>> Archives;
    // Listed by name, not in board order, since the lists are compared element by element. Success
    // also needs Damaged to be empty.
    std::vector<std::string> Missing;  // empty: the load succeeds with expectedSet()
    std::vector<std::string> Short = {};     // ShortText of each missing row whose entry was too short
    std::vector<std::uint8_t> Corrupt = {};  // stored data whose checksum is broken after writing
    std::vector<std::string> Damaged = {};   // DamagedText of each row whose only copies are damaged
    std::string BrokenDeflate = {};          // an entry of the last archive whose deflated data is made invalid
    // With two archives, 0 means b.zip and 1 means a.zip.
    std::size_t CorruptIn = 0;               // which archive Corrupt is broken in, counted from the last
};

TEST_F(LoadTest, ArchivesAndEntries) {
    // A longer Pattern run begins with the shorter run of the same seed, so the first 2048 bytes
    // equal row 0's data and the cut file still matches expectedSet().
    const auto big = Pattern(4096, seedOf(0));
    // Row 2 is ic47. The same bytes serve as the entry's data and as the needle that corrupt()
    // looks for.
    const auto stored = Pattern(2048, seedOf(2));
    const std::vector<loadCase> cases = {
        {"upper case names in a folder, among other files",
         {[] {
             auto v = fullSet([](std::size_t r) { return "ROMS/" + upper(files[r].Name); });
             v.push_back({"ROMS/readme.txt", {'h', 'i'}});
             return v;
         }()},
         {}},
        {"dashes and backslash folders",
         {fullSet([](std::size_t r) {
             const std::string_view n = files[r].Name;
             // Puts a dash in the middle of each name: ic45 becomes set\v1\ic-45, and h5ic49.5a
             // becomes set\v1\h5ic-49.5a.
             const std::size_t k = n.size() / 2;
             return "set\\v1\\" + std::string(n.substr(0, k)) + "-" + std::string(n.substr(k));
         })},
         {}},
        {"a longer file is cut to the row", {setWith("ic45", {"ic45", big})}, {}},
        {"an entry of exactly the size limit is read",
         {setWith("ic48", {"ic48", [] {
                                auto v = Pattern(2048, seedOf(3));
                                // Zeros pad the entry up to the limit; the row takes only its
                                // first 2048 bytes, which are the right ones for ic48.
                                v.resize(assets::MaxEntryBytes);
                                return v;
                            }(),
                           Method::Store})},
         {}},
        {"a later archive replaces an entry with a short one",
         {plainSet(), {{"ic45", Pattern(100, 9)}}},
         {"ic45"},
         {"ic45 in b.zip is 100 bytes; 2048 needed"}},
        {"a later archive's full entry replaces a short one",
         {setWith("ic45", {"ic45", Pattern(100, 9)}), {{"IC-45", Pattern(2048, seedOf(0))}}},
         {}},
        {"a later entry in the same archive replaces an earlier one",
         {[] {
             auto v = plainSet();
             // One byte under the needed size, under a different spelling of the same key. The
             // full ic45 before it is not used as a fallback.
             v.push_back({"other/IC45", Pattern(2047, seedOf(0))});
             return v;
         }()},
         {"ic45"},
         {"ic45 in a.zip is 2047 bytes; 2048 needed"}},
        {"short and empty entries are named with their sizes, by name",
         {[] {
             auto v = setWith("mmi6301.ic40", {"mmi6301.ic40", Pattern(255, 1)});
             v.erase(v.begin() + 4);  // h5ic49.5a: plainly missing, so not listed as short
             // An empty entry still counts as the latest copy, so it displaces the full ic24.4d
             // and is reported with 0 bytes.
             v.push_back({"late/ic24.4d", {}});
             return v;
         }()},
         {"h5ic49.5a", "ic24.4d", "mmi6301.ic40"},
         {"ic24.4d in a.zip is 0 bytes; 2048 needed", "mmi6301.ic40 in a.zip is 255 bytes; 256 needed"}},
        {"only the eight program files",
         {[] {
             auto v = plainSet();
             v.resize(8);
             return v;
         }()},
         {"b1ic39.3b", "b2ic40.4b", "ic23.3d", "ic24.4d", "mmi6301.ic40", "mmi6301.ic41"}},
        {"an empty archive list", {}, [] {
             std::vector<std::string> all;
             for (const file& f : files) all.emplace_back(f.Name);
             // Load reports missing names sorted, so the board order of the table has to be sorted
             // to match.
             std::sort(all.begin(), all.end());
             return all;
         }()},
        {"a checksum failure: the file is there, damaged",
         {setWith("ic47", {"ic47", stored, Method::Store})},
         {},
         {},
         stored,
         {"ic47: damaged (CRC mismatch)"}},
        {"a damaged file beside missing ones",
         {[&] {
             auto v = setWith("ic47", {"ic47", stored, Method::Store});
             // Position 0 is ic45. The damaged ic47 is not repeated among the missing names.
             v.erase(v.begin());  // ic45
             return v;
         }()},
         {"ic45"},
         {},
         stored,
         {"ic47: damaged (CRC mismatch)"}},
        {"a damaged copy in a later archive replaces nothing",
         {plainSet(), {{"ic47", stored, Method::Store}}},
         {},
         {},
         stored},
        {"a good copy in a later archive stands for a damaged one",
         {setWith("ic47", {"ic47", stored, Method::Store}), {{"ic47", stored}}},
         {},
         {},
         stored,
         {},
         {},
         1},
        {"deflated data that cannot be inflated",
         {plainSet()},
         {},
         {},
         {},
         {"ic46: damaged (cannot be inflated)"},
         "ic46"},
        {"an entry above the size limit is skipped",
         {setWith("ic48", {"ic48", std::vector<std::uint8_t>(assets::MaxEntryBytes + 1), Method::Store})},
         {"ic48"}},
        {"an encrypted entry is damaged",
         {setWith("ic46", {"ic46", Pattern(2048, 2), Method::Encrypt})},
         {},
         {},
         {},
         {"ic46: damaged (encrypted)"}},
    };
    for (const loadCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto paths = write(c.Archives);
        // Counts back from the last path: two archives and CorruptIn 1 give index 0, a.zip. Cases
        // with no archives must leave Corrupt and BrokenDeflate empty, as there is no path to
        // pick.
        if (!c.Corrupt.empty()) corrupt(paths[paths.size() - 1 - c.CorruptIn], c.Corrupt);
        if (!c.BrokenDeflate.empty()) breakDeflate(paths.back(), c.BrokenDeflate);
        const assets::SetLoad r = assets::Load(paths);
        EXPECT_EQ(r.Missing, c.Missing);
        std::vector<std::string> damaged;
        for (const assets::DamagedEntry& e : r.Damaged) {
            // Archive must be the path exactly as passed to Load, while the message texts show
            // only the file name.
            EXPECT_NE(std::find(paths.begin(), paths.end(), e.Archive), paths.end()) << e.Archive;
            damaged.push_back(assets::DamagedText(e));
        }
        EXPECT_EQ(damaged, c.Damaged);
        std::vector<std::string> shortText;
        for (const assets::ShortEntry& e : r.Short) {
            EXPECT_NE(std::find(paths.begin(), paths.end(), e.Archive), paths.end()) << e.Archive;  // as given
            shortText.push_back(assets::ShortText(e));
        }
        EXPECT_EQ(shortText, c.Short);
        // Short entries need no check of their own here, because a row left short is also listed
        // as missing.
        if (c.Missing.empty() && c.Damaged.empty()) {
            ASSERT_TRUE(r.Ok()) << r.Text;
            EXPECT_TRUE(r.Text.empty());
            const assets::ROMs want = expectedSet();
            EXPECT_TRUE(r.Set.Main == want.Main);
            EXPECT_TRUE(r.Set.BG == want.BG);
            EXPECT_TRUE(r.Set.FG == want.FG);
            EXPECT_TRUE(r.Set.PROM == want.PROM);
        } else {
            // Damage alone gives the same error code as missing files; only the lists and the text
            // tell them apart.
            EXPECT_EQ(r.Error, assets::LoadError::Missing);
            EXPECT_EQ(r.Text, assets::SetProblem(r.Missing, r.Damaged));
        }
    }
}

TEST_F(LoadTest, ArchiveThatCannotBeOpenedFailsTheLoad) {
    const auto good = write({plainSet()}).front();
    const auto dir = tmp.Path();
    std::filesystem::create_directory(dir / "folder.zip");
    testfs::WriteBytes(dir / "empty.zip", "");
    testfs::WriteBytes(dir / "text.zip", "not a zip\n");
    auto half = testfs::ReadByteValues(good);
    // A ZIP reader finds the contents through a record at the end of the file, so cutting off the
    // second half removes it although the first header is intact.
    half.resize(half.size() / 2);
    testfs::WriteBytes(dir / "half.zip", half);

    struct openCase {
        std::string_view Name;
        std::string_view File;
        assets::LoadError Error;
        std::string_view Text;
    };
    constexpr std::array<openCase, 5> cases{{
        {"missing file", "nope.zip", assets::LoadError::NotFound, "nope.zip: No such file or directory"},
        {"directory", "folder.zip", assets::LoadError::Unreadable, "folder.zip: Is a directory"},
        {"empty file", "empty.zip", assets::LoadError::NotArchive, "empty.zip: not a ZIP archive"},
        {"not a ZIP file", "text.zip", assets::LoadError::NotArchive, "text.zip: not a ZIP archive"},
        {"truncated archive", "half.zip", assets::LoadError::NotArchive, "half.zip: not a ZIP archive"},
    }};
    for (const openCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The good archive before the bad one: what it gave is dropped.
        const std::vector<std::string> paths{good, (dir / c.File).string()};
        const assets::SetLoad r = assets::Load(paths);
        EXPECT_EQ(r.Error, c.Error);
        EXPECT_EQ(r.Text, c.Text);
        // A failure to open is reported by itself, without a list of missing files, even though no
        // ROMs are delivered.
        EXPECT_TRUE(r.Missing.empty());
        EXPECT_FALSE(r.Ok());
    }
}

// Paths are UTF-8 on every platform: on Windows too, an archive in a folder
// whose name lies outside the system's code page loads.
TEST_F(LoadTest, PathsAreUTF8) {
    const auto dir = tmp.Path() / std::filesystem::path(u8"r\u00f6ms \u65e5\u672c");
    std::filesystem::create_directories(dir);
    std::string why;
    ASSERT_TRUE(testzip::Write(dir / "set.zip", plainSet(), &why)) << why;
    // The bytes are copied one by one from u8string(); on Windows, string() would convert through
    // the code page instead.
    const std::u8string path = (dir / "set.zip").u8string();
    const std::vector<std::string> paths{std::string(path.begin(), path.end())};
    const assets::SetLoad r = assets::Load(paths);
    EXPECT_TRUE(r.Ok()) << r.Text;
}

TEST(EntryKey, LastElementLowerCasedWithoutDashes) {
    struct keyCase {
        std::string_view Name;
        std::string_view Entry;
        std::string_view Key;
    };
    // Everything up to the last separator of either kind goes first, so a name ending in a
    // separator yields an empty key. Lower-casing covers ASCII only: the two bytes of the UTF-8
    // capital letter in the last row stay as they are.
    constexpr std::array<keyCase, 7> cases{{
        {"plain", "ic45", "ic45"},
        {"upper case in a folder", "ROMS/IC45", "ic45"},
        {"dash", "h5-ic49.5a", "h5ic49.5a"},
        {"several dashes", "-mmi-6301-.ic40-", "mmi6301.ic40"},
        {"backslash and slash", "a/b\\c/B1IC39.3B", "b1ic39.3b"},
        {"directory entry", "roms/ic45/", ""},
        {"non-ASCII bytes kept", "\xc3\x84ic45", "\xc3\x84ic45"},
    }};
    for (const keyCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(assets::EntryKey(c.Entry), c.Key);
    }
}

TEST(BaseName, LastPathElement) {
    struct baseCase {
        std::string_view Name;
        std::string_view Path;
        std::string_view Base;
    };
    // Trailing separators are dropped before the last element is taken, so roms/sets// gives sets.
    // Each branch of the #ifdef supplies exactly one row, which keeps the count at six on every
    // platform.
    constexpr std::array<baseCase, 6> cases{{
        {"file in folders", "/home/u/roms/set.zip", "set.zip"},
        {"bare name", "set.zip", "set.zip"},
        {"trailing separators", "roms/sets//", "sets"},
        {"root", "/", "/"},
        {"empty", "", "."},
#ifdef _WIN32
        {"backslash", "C:\\roms\\set.zip", "set.zip"},
#else
        {"backslash is a name character", "roms\\set.zip", "roms\\set.zip"},
#endif
    }};
    for (const baseCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(assets::BaseName(c.Path), c.Base);
    }
}

TEST(MissingError, NamesJoinedWithSingleSpaces) {
    // There is a space between names but none after the last.
    const std::vector<std::string> names{"ic23.3d", "ic45", "mmi6301.ic41"};
    EXPECT_EQ(assets::MissingError(names), "missing ROM files: ic23.3d ic45 mmi6301.ic41");
}

// Only missing files read as they always have; damaged ones follow, each
// with its reason.
TEST(SetProblem, MissingThenDamaged) {
    const std::vector<std::string> missing{"ic23.3d", "ic45"};
    const std::vector<assets::DamagedEntry> damaged{{"ic46", "a.zip", "CRC mismatch"},
                                                    {"ic47", "b.zip", "cannot be inflated"}};
    // With nothing damaged the text must equal MissingError's exactly, with no trailing separator.
    EXPECT_EQ(assets::SetProblem(missing, {}), assets::MissingError(missing));
    EXPECT_EQ(assets::SetProblem(missing, damaged),
              "missing ROM files: ic23.3d ic45; ic46: damaged (CRC mismatch); ic47: damaged (cannot be inflated)");
    // With nothing missing, both the "missing ROM files" part and the leading semicolon are left
    // out. The archive name does not appear in the text.
    EXPECT_EQ(assets::SetProblem({}, std::span(damaged).first(1)), "ic46: damaged (CRC mismatch)");
}

}  // namespace
