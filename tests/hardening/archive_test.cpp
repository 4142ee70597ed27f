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
#include "places/places.h"
#include "support/file_bytes.h"
#include "support/rawzip.h"

namespace {

namespace fs = std::filesystem;

// The loader's own table names the files: which names it accepts is
// checked elsewhere; here every file simply has to arrive or be missed.
const auto& files = assets::ROMFiles;

// The seed is row + 1, so files of equal size still ask for different patterns, and one loaded
// into another's place can be told apart.
std::vector<std::uint8_t> dataOf(std::size_t row) {
    return testzip::Pattern(files[row].Size, static_cast<std::uint8_t>(row + 1));
}

rawzip::Entry entry(std::string name, std::vector<std::uint8_t> data) {
    rawzip::Entry e;
    e.Name = std::move(name);
    e.Data = std::move(data);
    return e;
}

// Entry r belongs to files[r] and carries the first of its accepted names. The helpers and the
// byte patches below rely on this order: row 0 has its local header at the very start of the
// archive.
std::vector<rawzip::Entry> fullSet() {
    std::vector<rawzip::Entry> v;
    for (std::size_t r = 0; r < files.size(); r++) v.push_back(entry(std::string(files[r].Names[0]), dataOf(r)));
    return v;
}

// The full set with row's entry changed by f.
std::vector<rawzip::Entry> setWith(std::size_t row, const std::function<void(rawzip::Entry&)>& f) {
    // The row is not checked, so it must be below files.size().
    auto v = fullSet();
    f(v[row]);
    return v;
}

// Only the name changes and the data stays right, so the outcome rests on whether the loader
// accepts the name.
std::vector<rawzip::Entry> renamed(std::size_t row, std::string name) {
    return setWith(row, [&](rawzip::Entry& e) { e.Name = std::move(name); });
}

// Renamed, without the flag that marks the name as UTF-8 (its bytes are then
// taken as they are).
std::vector<rawzip::Entry> unmarked(std::size_t row, std::string name) {
    return setWith(row, [&](rawzip::Entry& e) {
        // setWith calls this once. A second call could find the captured name already moved away.
        e.Name = std::move(name);
        e.UTF8 = false;
    });
}

// Names bring their own leading space, as in " ic45", while damagedText adds it itself and its
// callers pass none.
std::string missingText(std::string_view names) {
    return "Found:\n  set.zip\n\nbut these files are missing:\n" + std::string(names);
}

// A file that is there but cannot be read: called damaged, with its reason.
std::string damagedText(std::string_view line) {
    return "Found:\n  set.zip\n\nbut these files are damaged:\n " + std::string(line);
}

// For failures of the archive as a whole, where no single file of the set is to be named.
std::string openText(std::string_view reason) { return "Could not load the ROMs:\nset.zip: " + std::string(reason); }

// One row of the table below. Make is called with a path in a folder of its own, and Want is
// compared with the whole text the user would see, not with a part of it.
struct archiveCase {
    std::string Name;
    std::function<void(const fs::path&)> Make;  // writes set.zip at the path
    std::string Want;                           // the ROM-problem text; empty: the set loads whole
};

void bytesAt(const fs::path& p, const std::vector<std::uint8_t>& bytes) { (void)testfs::WriteBytes(p, bytes); }

// The entries are made together with the table, but the archive's bytes only when the case runs.
// The closure owns the entries until then.
std::function<void(const fs::path&)> raw(std::vector<rawzip::Entry> entries, rawzip::Ending end = {}) {
    return [entries = std::move(entries), end = std::move(end)](const fs::path& p) {
        bytesAt(p, rawzip::Build(entries, end));
    };
}

// The full set, stored, with its bytes changed by f.
std::function<void(const fs::path&)> patched(std::function<void(std::vector<std::uint8_t>&)> f,
                                             rawzip::Ending end = {}) {
    // f works on the finished bytes, after checksums, lengths and offsets were written, so it can
    // make one field contradict all the others. A change that alters the length would shift the
    // offsets counted from the end.
    return [f = std::move(f), end = std::move(end)](const fs::path& p) {
        auto b = rawzip::Build(fullSet(), end);
        f(b);
        bytesAt(p, b);
    };
}

// A 32-bit field of the end record (at its offset from the record's start)
// of an archive without a comment, and a field anywhere.
std::size_t end32(const std::vector<std::uint8_t>& b, std::size_t field) {
    // Without a comment the end record is the last 22 bytes. Field 16, the offset of the central
    // directory, thus begins 6 bytes before the end: at 994 in a file of 1000 bytes.
    const std::size_t at = b.size() - 22 + field;
    // The top byte is widened before the shift: as a plain int, a value of 0x80 or more would
    // reach the sign bit and spoil the upper half of a 64-bit result.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::size_t>(b[at + 3]) << 24;
}
// Lowest byte first, the order ZIP uses: 0x7FFFFFF0 is written as F0 FF FF 7F. The four bytes must
// already exist, as nothing is appended.
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::vector<rawzip::Entry> allDeflated() {
    auto v = fullSet();
    for (auto& e : v) e.Method = rawzip::Deflated;
    return v;
}

constexpr std::string_view notZip = "not a ZIP archive";
constexpr std::string_view badName = "damaged ZIP archive: an entry name marked as UTF-8 is not clean UTF-8";

// Every case takes the same path: its archive is written, loaded with the allocation probe armed,
// and then judged either by the bytes of all files or by the exact problem text. The probe's limit
// holds for the good archives as well as the damaged ones.
TEST(BadArchives, ProblemTextAndNoCrash) {
    const std::vector<archiveCase> cases = {
        {"not a ZIP file", [](const fs::path& p) { bytesAt(p, {'h', 'e', 'l', 'l', 'o', '\n'}); },
         openText(notZip)},
        {"an empty file", [](const fs::path& p) { bytesAt(p, {}); }, openText(notZip)},
        {"a directory", [](const fs::path& p) { fs::create_directory(p); }, openText("Is a directory")},
        {"an archive cut in half",
         [](const fs::path& p) {
             auto b = rawzip::Build(fullSet());
             // The end record stands at the tail and is lost with it. Without one the file does
             // not count as a ZIP at all, although its first local headers are intact.
             b.resize(b.size() / 2);
             bytesAt(p, b);
         },
         openText(notZip)},
        {"an archive without its last byte",
         [](const fs::path& p) {
             auto b = rawzip::Build(fullSet());
             // Leaves 21 of the end record's 22 bytes, so there is no whole one to find.
             b.pop_back();
             bytesAt(p, b);
         },
         openText(notZip)},
        {"a wrong checksum",
         [](const fs::path& p) {
             auto b = rawzip::Build(fullSet());
             const auto d = dataOf(2);
             // The entries are stored uncompressed, so the file's data can be found in the archive
             // as it is. One bit is then flipped inside it while the recorded checksum stays that
             // of the unchanged data.
             const auto at = std::search(b.begin(), b.end(), d.begin(), d.end());
             ASSERT_NE(at, b.end());
             *(at + 1000) ^= 0x40;
             bytesAt(p, b);
         },
         damagedText("ic47: damaged (CRC mismatch)")},
        {"an encrypted entry",
         [](const fs::path& p) {
             // Written by testzip instead of rawzip, with row 1 alone encrypted and the others
             // deflated, so ic46 must be the only file named.
             std::vector<testzip::Entry> v;
             for (std::size_t r = 0; r < files.size(); r++)
                 v.push_back({std::string(files[r].Names[0]), dataOf(r),
                              r == 1 ? testzip::Method::Encrypt : testzip::Method::Deflate});
             std::string why;
             ASSERT_TRUE(testzip::Write(p, v, &why)) << why;
         },
         damagedText("ic46: damaged (encrypted)")},
        {"an entry that claims nearly 4 GiB", raw(setWith(0, [](rawzip::Entry& e) { e.Size = 0xFFFFFFF0u; })),
         missingText(" ic45")},
        {"an entry that claims 4 GiB in 64-bit sizes",
         raw(setWith(0, [](rawzip::Entry& e) { e.Size64 = std::uint64_t{1} << 32; })), missingText(" ic45")},
        {"an entry that claims 16 EiB in 64-bit sizes",
         raw(setWith(3, [](rawzip::Entry& e) { e.Size64 = ~std::uint64_t{0}; })), missingText(" ic48")},
        // The archive is there, only damaged: never reported as missing.
        {"a size of 0xFFFFFFFF without its 64-bit record",
         raw(setWith(0, [](rawzip::Entry& e) { e.Size = 0xFFFFFFFFu; })),
         openText("damaged ZIP archive: a 64-bit size without its ZIP64 record")},
        {"20000 other entries before the set",
         [](const fs::path& p) {
             std::vector<rawzip::Entry> v;
             // No file of the set is named by a bare number, so these are passed over. The total
             // stays below 65535, the most that the end record's 16-bit count can hold.
             for (int i = 0; i < 20000; i++) v.push_back(entry("junk/" + std::to_string(i), {static_cast<std::uint8_t>(i)}));
             for (auto& e : fullSet()) v.push_back(std::move(e));
             bytesAt(p, rawzip::Build(v));
         },
         ""},
        {"20000 entries named like a file of the set, the last one short",
         [](const fs::path& p) {
             auto v = fullSet();
             // IC-46 counts as a spelling of ic46, and the last match decides. Its 3 bytes are not
             // the right size, so the file is reported missing although a whole one came first.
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
             // The reverse of the case before: the first entry is cut to 10 bytes and the later
             // one is whole, so the set loads. The name is given outright so that both entries
             // surely share it.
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
        // characters, or the whole archive is taken as damaged.
        {"a control character in a name marked UTF-8", raw(renamed(8, std::string("roms\x01/ic23.3d"))),
         openText(badName)},
        {"invalid UTF-8 in a name marked UTF-8", raw(renamed(9, std::string("\xff\xfe/ic24.4d"))),
         openText(badName)},
        {"a sequence cut short at the end of a name marked UTF-8", raw(renamed(9, std::string("ic24.4d/\xe2\x82"))),
         openText(badName)},
        {"an overlong slash in a name marked UTF-8", raw(renamed(9, std::string("roms\xc0\xafic24.4d"))),
         openText(badName)},
        {"an encoded surrogate in a name marked UTF-8", raw(renamed(9, std::string("\xed\xa0\x80/ic24.4d"))),
         openText(badName)},
        {"a four-byte character in a name marked UTF-8", raw(renamed(9, std::string("\xf0\x9f\x8e\xae/ic24.4d"))), ""},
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

        // What a reader of the directory itself can get wrong.
        {"deflated entries", raw(allDeflated()), ""},
        {"sizes and checksums in data descriptors after the data", raw([] {
             auto v = allDeflated();
             for (auto& e : v) e.Descriptor = true;
             // A deflated stream marks its own end, but stored data does not, so one stored entry
             // checks that its length is taken from the directory and not from the local header.
             v[0].Method = rawzip::Stored;
             return v;
         }()),
         ""},
        {"a stored entry whose two sizes disagree", raw(setWith(2, [](rawzip::Entry& e) { e.Packed = 2049; })),
         damagedText("ic47: damaged (sizes disagree)")},
        {"a stored entry claiming less than it holds", raw(setWith(3, [](rawzip::Entry& e) { e.Size = 2047; })),
         damagedText("ic48: damaged (CRC mismatch)")},
        {"a deflated entry yielding more than it declares", raw(setWith(2, [](rawzip::Entry& e) {
             e.Method = rawzip::Deflated;
             e.Size = 2047;
         })),
         damagedText("ic47: damaged (cannot be inflated)")},
        {"a deflated entry yielding less than it declares", raw(setWith(2, [](rawzip::Entry& e) {
             e.Method = rawzip::Deflated;
             // With the case above, this brackets the real 2048 bytes by one on each side: neither
             // a surplus nor a shortfall of inflated data is accepted.
             e.Size = 2049;
         })),
         damagedText("ic47: damaged (cannot be inflated)")},
        {"a deflated stream cut short", raw(setWith(4, [](rawzip::Entry& e) {
             e.Method = rawzip::Deflated;
             // The packed size is given as 100 bytes, so the input runs out before the stream has
             // reached its end.
             e.Packed = 100;
         })),
         damagedText("h5ic49.5a: damaged (cannot be inflated)")},
        {"an entry marked encrypted", raw(setWith(5, [](rawzip::Entry& e) { e.Encrypted = true; })),
         damagedText("h6ic50.6a: damaged (encrypted)")},
        {"an unknown compression method", raw(setWith(6, [](rawzip::Entry& e) { e.Method = 12; })),
         damagedText("h7ic51.7a: damaged (unknown compression method)")},
        {"a local header with a wrong signature", patched([](std::vector<std::uint8_t>& b) { b[0] = 'X'; }),
         damagedText("ic45: damaged (bad local header)")},
        {"a local header whose lengths run past the end of the file", patched([](std::vector<std::uint8_t>& b) {
             // Bytes 26 to 29 are the lengths of the name and the extra field. At 65535 each they
             // would put the data at 30 + 65535 + 65535 = 131100, so the position has to be
             // checked before anything is read there.
             b[26] = b[27] = b[28] = b[29] = 0xFF;
         }),
         damagedText("ic45: damaged (bad local header)")},
        {"a local header cut off by the end of the file", patched([](std::vector<std::uint8_t>& b) {
             // The last entry's local header moved to 10 bytes before the end.
             const std::size_t cd = end32(b, 16);
             std::size_t at = cd;
             // A directory record is 46 fixed bytes and the name, as these entries have no extra
             // field or comment. Skipping all records but one leaves at on the last.
             for (std::size_t i = 0; i + 1 < files.size(); i++) at += 46 + files[i].Names[0].size();
             // Field 42 of the record is the offset of the local header. A local header needs 30
             // bytes, and only 10 are left there.
             put32(b, at + 42, static_cast<std::uint32_t>(b.size() - 10));
         }),
         damagedText("mmi6301.ic41: damaged (bad local header)")},
        {"a comment of the largest length", raw(fullSet(), {std::string(65535, 'c')}), ""},
        {"a comment holding an end record", raw(fullSet(), {[] {
             std::string c = "before PK";
             // Together with the PK before it this is a complete 22-byte end record that claims
             // one entry and no comment. The length is passed because the zeros would otherwise
             // end the string. As " after" follows, this record does not end where the file does,
             // which tells it from the real one: a search back from the end meets it first and
             // must go on.
             c += std::string("\x05\x06\0\0\0\0\x01\0\x01\0\x10\0\0\0\0\0\0\0\0\0", 20);
             return c + " after";
         }()}),
         ""},
        {"ZIP64 end records", raw(fullSet(), {"", true}), ""},
        {"a ZIP64 locator pointing past its own position",
         patched([](std::vector<std::uint8_t>& b) { put32(b, b.size() - 22 - 20 + 8, 0x7FFFFFF0u); }, {"", true}),
         openText("damaged ZIP archive: ZIP64 end record out of bounds")},
        {"a ZIP64 end record claiming 2^40 entries",
         patched([](std::vector<std::uint8_t>& b) { b[b.size() - 22 - 20 - 56 + 24 + 5] = b[b.size() - 22 - 20 - 56 + 32 + 5] = 1; },
                 {"", true}),
         openText("damaged ZIP archive: more entries claimed than the directory holds")},
        {"an end record one byte short of its comment", patched([](std::vector<std::uint8_t>& b) { b[b.size() - 2] = 1; }),
         openText(notZip)},
        {"a central directory beyond the end of the file",
         patched([](std::vector<std::uint8_t>& b) { put32(b, b.size() - 6, 0x7FFFFFF0u); }),
         openText("damaged ZIP archive: central directory out of bounds")},
        {"more entries claimed than the directory can hold", patched([](std::vector<std::uint8_t>& b) {
             // The low bytes of the two entry counts, at offsets 10 and 8 of the end record. 255
             // records need at least 255 * 46 = 11730 bytes, far more than this directory has, so
             // the claim can be refused before any record is read.
             b[b.size() - 12] = b[b.size() - 14] = 0xFF;
         }),
         openText("damaged ZIP archive: more entries claimed than the directory holds")},
        {"one more entry claimed than there is", patched([](std::vector<std::uint8_t>& b) {
             // One entry too many gets past that estimate, because the names take up more room
             // than another 46 bytes. The shortfall shows only when the records are walked, hence
             // the different text.
             b[b.size() - 12]++;
             b[b.size() - 14]++;
         }),
         openText("damaged ZIP archive: central directory shorter than claimed")},
        {"an archive split over several files", patched([](std::vector<std::uint8_t>& b) { b[b.size() - 18] = 1; }),
         openText("archives split over several files are not supported")},
        {"a directory record with a wrong signature", patched([](std::vector<std::uint8_t>& b) { b[end32(b, 16)] = 'X'; }),
         openText("damaged ZIP archive: bad central directory record")},
    };

    testzip::TempDir tmp;
    for (std::size_t i = 0; i < cases.size(); i++) {
        const archiveCase& c = cases[i];
        SCOPED_TRACE(c.Name);
        // Each case has its own folder because every archive must be called set.zip, the name that
        // the expected texts contain.
        const fs::path dir = tmp.Path() / std::to_string(i);
        fs::create_directory(dir);
        const fs::path zip = dir / "set.zip";
        c.Make(zip);
        // A failed ASSERT inside Make leaves only Make, so the test itself has to be stopped here.
        if (HasFatalFailure()) return;
        const std::vector<std::string> paths{zip.string()};

        // Armed after the archive and the path list are made and disarmed right after the load, so
        // that the test's own large buffers are not counted.
        probe::Arm();
        const assets::SetLoad r = assets::Load(paths);
        const std::size_t largest = probe::Disarm();
        // Even a claim of 16 EiB must not lead to a request above the limit for one entry.
        EXPECT_LE(largest, assets::MaxEntryBytes) << "an allocation sized after a claim";

        if (c.Want.empty()) {
            EXPECT_TRUE(r.Ok()) << r.Text;
            // The comparison below needs a complete set, so a failed load goes on to the next
            // case.
            if (!r.Ok()) continue;
            // Every file arrived, the renamed or duplicated ones included.
            for (std::size_t row = 0; row < files.size(); row++) {
                const assets::ROMFile& f = files[row];
                // Each file goes to the region its row names. PROM is what remains after the other
                // three.
                const std::span<const std::uint8_t> region =
                    f.Dest == assets::Region::Main ? std::span<const std::uint8_t>(r.Set.Main)
                    : f.Dest == assets::Region::BG ? std::span<const std::uint8_t>(r.Set.BG)
                    : f.Dest == assets::Region::FG ? std::span<const std::uint8_t>(r.Set.FG)
                                                   : std::span<const std::uint8_t>(r.Set.PROM);
                const auto want = dataOf(row);
                // Looks at the file's own place in the region, so a file that arrived at a wrong
                // offset fails as well. subspan checks no bounds, which is one more reason to have
                // skipped failed loads above.
                EXPECT_TRUE(std::equal(want.begin(), want.end(), region.subspan(f.Offset, f.Size).begin()))
                    << f.Names[0];
            }
        } else {
            EXPECT_FALSE(r.Ok());
            // The platform is passed in and not detected, so the wording asked for is the same
            // wherever the test runs.
            EXPECT_EQ(places::ROMProblem(r, paths, places::Platform::Other), c.Want);
        }
    }
}

}  // namespace
