// Damaged and hostile ROM archives: each gives the user a precise text and
// never a crash, and no claimed size makes the loader allocate after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "alloc_probe.h"
#include "assets/assets.h"
#include "assets/zipfile.h"
#include "cabinet/roms.h"
#include "rawzip.h"

namespace {

namespace fs = std::filesystem;

// The loader's own table names the files: which names it accepts is
// checked elsewhere; here every file simply has to arrive or be missed.
const auto& files = assets::ROMFiles;

std::vector<std::uint8_t> dataOf(std::size_t row) {
    return testzip::Pattern(files[row].Size, static_cast<std::uint8_t>(row + 1));
}

rawzip::Entry entry(std::string name, std::vector<std::uint8_t> data) {
    rawzip::Entry e;
    e.Name = std::move(name);
    e.Data = std::move(data);
    return e;
}

std::vector<rawzip::Entry> fullSet() {
    std::vector<rawzip::Entry> v;
    for (std::size_t r = 0; r < files.size(); r++) v.push_back(entry(std::string(files[r].Names[0]), dataOf(r)));
    return v;
}

// The full set with row's entry changed by f.
std::vector<rawzip::Entry> setWith(std::size_t row, const std::function<void(rawzip::Entry&)>& f) {
    auto v = fullSet();
    f(v[row]);
    return v;
}

std::vector<rawzip::Entry> renamed(std::size_t row, std::string name) {
    return setWith(row, [&](rawzip::Entry& e) { e.Name = std::move(name); });
}

// Renamed, without the flag that marks the name as UTF-8 (the archive
// library then reads it in the old DOS code page).
std::vector<rawzip::Entry> unmarked(std::size_t row, std::string name) {
    return setWith(row, [&](rawzip::Entry& e) {
        e.Name = std::move(name);
        e.UTF8 = false;
    });
}

std::string missingText(std::string_view names) {
    return "Found:\n  set.zip\n\nbut these files are missing:\n" + std::string(names);
}

std::string openText(std::string_view reason) { return "Could not load the ROMs:\nset.zip: " + std::string(reason); }

struct archiveCase {
    std::string Name;
    std::function<void(const fs::path&)> Make;  // writes set.zip at the path
    std::string Want;                           // the ROM-problem text; empty: the set loads whole
};

void bytesAt(const fs::path& p, const std::vector<std::uint8_t>& bytes) { testzip::WriteFile(p, bytes); }

std::function<void(const fs::path&)> raw(std::vector<rawzip::Entry> entries) {
    return [entries = std::move(entries)](const fs::path& p) { bytesAt(p, rawzip::Build(entries)); };
}

TEST(BadArchives, ProblemTextAndNoCrash) {
    const std::vector<archiveCase> cases = {
        {"not a ZIP file", [](const fs::path& p) { bytesAt(p, {'h', 'e', 'l', 'l', 'o', '\n'}); },
         openText("Not a zip archive")},
        {"an empty file", [](const fs::path& p) { bytesAt(p, {}); }, openText("Not a zip archive")},
        {"a directory", [](const fs::path& p) { fs::create_directory(p); }, openText("Is a directory")},
        {"an archive cut in half",
         [](const fs::path& p) {
             auto b = rawzip::Build(fullSet());
             b.resize(b.size() / 2);
             bytesAt(p, b);
         },
         openText("Not a zip archive")},
        {"an archive without its last byte",
         [](const fs::path& p) {
             auto b = rawzip::Build(fullSet());
             b.pop_back();
             bytesAt(p, b);
         },
         openText("Not a zip archive")},
        {"a wrong checksum",
         [](const fs::path& p) {
             auto b = rawzip::Build(fullSet());
             const auto d = dataOf(2);
             const auto at = std::search(b.begin(), b.end(), d.begin(), d.end());
             ASSERT_NE(at, b.end());
             *(at + 1000) ^= 0x40;
             bytesAt(p, b);
         },
         missingText(" ic47")},
        {"an encrypted entry",
         [](const fs::path& p) {
             std::vector<testzip::Entry> v;
             for (std::size_t r = 0; r < files.size(); r++)
                 v.push_back({std::string(files[r].Names[0]), dataOf(r),
                              r == 1 ? testzip::Method::Encrypt : testzip::Method::Deflate});
             std::string why;
             ASSERT_TRUE(testzip::Write(p, v, &why)) << why;
         },
         missingText(" ic46")},
        {"an entry that claims nearly 4 GiB", raw(setWith(0, [](rawzip::Entry& e) { e.Size = 0xFFFFFFF0u; })),
         missingText(" ic45")},
        {"an entry that claims 4 GiB in 64-bit sizes",
         raw(setWith(0, [](rawzip::Entry& e) { e.Size64 = std::uint64_t{1} << 32; })), missingText(" ic45")},
        {"an entry that claims 16 EiB in 64-bit sizes",
         raw(setWith(3, [](rawzip::Entry& e) { e.Size64 = ~std::uint64_t{0}; })), missingText(" ic48")},
        // The archive library reports the absent 64-bit record as "no such
        // file"; the archive is there, only damaged.
        {"a size of 0xFFFFFFFF without its 64-bit record",
         raw(setWith(0, [](rawzip::Entry& e) { e.Size = 0xFFFFFFFFu; })), openText("Zip archive inconsistent")},
        {"20000 other entries before the set",
         [](const fs::path& p) {
             std::vector<rawzip::Entry> v;
             for (int i = 0; i < 20000; i++) v.push_back(entry("junk/" + std::to_string(i), {static_cast<std::uint8_t>(i)}));
             for (auto& e : fullSet()) v.push_back(std::move(e));
             bytesAt(p, rawzip::Build(v));
         },
         ""},
        {"20000 entries named like a file of the set, the last one short",
         [](const fs::path& p) {
             auto v = fullSet();
             for (int i = 0; i < 20000; i++) v.push_back(entry("IC-46", {1, 2, 3}));
             bytesAt(p, rawzip::Build(v));
         },
         missingText(" ic46")},
        {"a duplicate name, the later entry short",
         raw([] {
             auto v = fullSet();
             v.push_back(entry("ic45", {1, 2, 3}));
             return v;
         }()),
         missingText(" ic45")},
        {"a duplicate name, the later entry whole",
         raw([] {
             auto v = renamed(5, "h6ic50.6a");
             v[5].Data.resize(10);
             v.push_back(entry("h6ic50.6a", dataOf(5)));
             return v;
         }()),
         ""},
        {"parent-folder steps are only text", raw(renamed(4, "../../h5ic49.5a")), ""},
        {"backslash parent-folder steps", raw(renamed(6, "..\\..\\h7ic51.7a")), ""},
        {"an absolute name", raw(renamed(7, "/etc/h8ic52.8a")), ""},
        // Marked as UTF-8, a name must be clean UTF-8 without control
        // characters, or the archive library refuses the whole archive.
        {"a control character in a name marked UTF-8", raw(renamed(8, std::string("roms\x01/ic23.3d"))),
         openText("Zip archive inconsistent")},
        {"invalid UTF-8 in a name marked UTF-8", raw(renamed(9, std::string("\xff\xfe/ic24.4d"))),
         openText("Zip archive inconsistent")},
        {"a tab and a DEL in a name marked UTF-8", raw(renamed(9, std::string("\t\x7f/ic24.4d"))), ""},
        {"any bytes in an unmarked folder",
         raw(unmarked(10, std::string("ROMS\x01\x1f\x7f\x80\xff/b1ic39.3b"))), ""},
        {"a very long folder", raw(renamed(11, std::string(65000, 'd') + "/b2ic40.4b")), ""},
        {"a stray byte in an unmarked file name", raw(unmarked(12, std::string("mmi6301.ic40\xff"))),
         missingText(" mmi6301.ic40")},
        {"a control character in an unmarked file name", raw(unmarked(13, std::string("mmi6301\x01.ic41"))),
         missingText(" mmi6301.ic41")},
        {"an empty name", raw(renamed(0, "")), missingText(" ic45")},
        {"a name that is only a folder", raw(renamed(1, "ic46/")), missingText(" ic46")},
    };

    testzip::TempDir tmp;
    for (std::size_t i = 0; i < cases.size(); i++) {
        const archiveCase& c = cases[i];
        SCOPED_TRACE(c.Name);
        const fs::path dir = tmp.Path() / std::to_string(i);
        fs::create_directory(dir);
        const fs::path zip = dir / "set.zip";
        c.Make(zip);
        if (HasFatalFailure()) return;
        const std::vector<std::string> paths{zip.string()};

        probe::Arm();
        const assets::LoadResult r = assets::Load(paths);
        const std::size_t largest = probe::Disarm();
        EXPECT_LE(largest, assets::MaxEntryBytes) << "an allocation sized after a claim";

        if (c.Want.empty()) {
            EXPECT_TRUE(r.Ok()) << r.Text;
            if (!r.Ok()) continue;
            // Every file arrived, the renamed or duplicated ones included.
            for (std::size_t row = 0; row < files.size(); row++) {
                const assets::ROMFile& f = files[row];
                const std::span<const std::uint8_t> region =
                    f.Dest == assets::Region::Main ? std::span<const std::uint8_t>(r.Set.Main)
                    : f.Dest == assets::Region::BG ? std::span<const std::uint8_t>(r.Set.BG)
                    : f.Dest == assets::Region::FG ? std::span<const std::uint8_t>(r.Set.FG)
                                                   : std::span<const std::uint8_t>(r.Set.PROM);
                const auto want = dataOf(row);
                EXPECT_TRUE(std::equal(want.begin(), want.end(), region.subspan(f.Offset, f.Size).begin()))
                    << f.Names[0];
            }
        } else {
            EXPECT_FALSE(r.Ok());
            EXPECT_EQ(cabinet::romProblem(r, paths, cabinet::Platform::Other), c.Want);
        }
    }
}

}  // namespace
