#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "files/files.h"
#include "stats/stats.h"
#include "support/faulty_files.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// stats.json as the tracker reads and writes it.
class FilesTest : public testfs::TempDirTest {};

constexpr stats::Counts preset{1, 2, 3, 4, 5, 6, 7};  // tells "unchanged" from "loaded as 0"

using enum files::LoadStatus;

struct loadCase {
    const char* Name;
    const char* Text;
    stats::Counts Want;
    files::LoadStatus Status = Read;  // what Load reports
};

constexpr loadCase loadCases[] = {
    {"all seven members",
     R"({"Games": 10, "Shots": 20, "Hits": 30, "Shields": 40, "Motherships": 50, "ShipsLost": 60, "BestScore": 70})",
     {10, 20, 30, 40, 50, 60, 70}},
    {"a lower-case key", R"({"games": 5})", {5, 2, 3, 4, 5, 6, 7}},
    {"keys in any case and any order", R"({"BESTSCORE": 9, "shipslost": 8, "sHoTs": 0})", {1, 0, 3, 4, 5, 8, 9}},
    {"the exact key wins over a case match after it", R"({"Games": 11, "games": 12})", {11, 2, 3, 4, 5, 6, 7}},
    {"the exact key wins over a case match before it", R"({"games": 12, "Games": 11})", {11, 2, 3, 4, 5, 6, 7}},
    {"unknown keys are ignored", R"({"Score": 99, "Version": 2, "Hits": 0})", {1, 2, 0, 4, 5, 6, 7}},
    {"a wrongly typed member leaves only its counter alone",
     R"({"Games": "5", "Shots": 2.5, "Hits": true, "Shields": null, "Motherships": [1], "ShipsLost": {"n": 1}, "BestScore": 100})",
     {1, 2, 3, 4, 5, 6, 100}, WrongType},
    {"negative counts load as they are", R"({"Games": -3})", {-3, 2, 3, 4, 5, 6, 7}},
    {"the extremes of the range load", R"({"Games": 9223372036854775807, "Shots": -9223372036854775808})",
     {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min(), 3, 4, 5, 6, 7}},
    {"a number beyond the range is skipped", R"({"Games": 9223372036854775808, "Hits": 0})", {1, 2, 0, 4, 5, 6, 7},
     WrongType},
    {"a fraction is skipped", R"({"Games": 5.0, "Hits": 0})", {1, 2, 0, 4, 5, 6, 7}, WrongType},
    {"not JSON", R"({"Games": 5,)", preset, NotJSON},
    {"a trailing comma", R"({"Games": 5,})", preset, NotJSON},
    {"an empty file", "", preset, NotJSON},
    {"a JSON array", "[1, 2, 3]", preset, NotObject},
    {"a JSON number", "5", preset, NotObject},
    {"text after the object", R"({"Games": 5} x)", preset, NotJSON},
};

TEST_F(FilesTest, LoadReadsWhatItCanAndNothingElse) {
    for (const loadCase& c : loadCases) {
        SCOPED_TRACE(c.Name);
        const fs::path p = dir / "stats.json";
        write(p, c.Text);
        stats::Tracker t = stats::New();
        t.Life = preset;
        EXPECT_EQ(t.Load(p).Status, c.Status);
        EXPECT_EQ(t.Life, c.Want);
        EXPECT_FALSE(t.Dirty) << "loading is not a change to save";
    }
}

TEST_F(FilesTest, LoadOfAMissingOrOversizedFileChangesNothing) {
    stats::Tracker t = stats::New();
    t.Life = preset;
    EXPECT_EQ(t.Load(dir / "none.json").Status, Missing);
    EXPECT_EQ(t.Life, preset);
    EXPECT_EQ(t.Load(dir / "none" / "stats.json").Status, Missing);
    EXPECT_EQ(t.Load(dir).Status, Unreadable);  // a directory, not a file
    EXPECT_EQ(t.Life, preset);

    // Valid JSON, but far beyond any file of ours: refused unread.
    const fs::path big = dir / "big.json";
    write(big, R"({"Games": 5, "Pad": ")" + std::string(files::MaxFileBytes, 'x') + R"("})");
    EXPECT_EQ(t.Load(big).Status, TooLarge);
    EXPECT_EQ(t.Life, preset);
}

TEST(Encode, WritesTheFixedLayout) {
    EXPECT_EQ(stats::Encode({1, 2, 3, 4, 5, 6, 7}),
              "{\n \"Games\": 1,\n \"Shots\": 2,\n \"Hits\": 3,\n \"Shields\": 4,\n"
              " \"Motherships\": 5,\n \"ShipsLost\": 6,\n \"BestScore\": 7\n}");
    EXPECT_EQ(stats::Encode({-1, 0, 0, 0, 0, 0, std::numeric_limits<std::int64_t>::min()}),
              "{\n \"Games\": -1,\n \"Shots\": 0,\n \"Hits\": 0,\n \"Shields\": 0,\n"
              " \"Motherships\": 0,\n \"ShipsLost\": 0,\n \"BestScore\": -9223372036854775808\n}");
}

TEST_F(FilesTest, SaveAfterLoadWritesTheFixedOrder) {
    const fs::path p = dir / "stats.json";
    write(p, R"({"bestscore": 7, "ShipsLost": 6, "Motherships": 5, "Shields": 4, "Hits": 3, "Shots": 2, "Games": 1, "Extra": 0})");
    stats::Tracker t = stats::New();
    EXPECT_EQ(t.Load(p).Status, Read);
    t.Dirty = true;
    ASSERT_TRUE(t.Save(p).Ok());
    EXPECT_FALSE(t.Dirty);
    EXPECT_EQ(read(p), stats::Encode({1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(names(), (std::vector<std::string>{"stats.json", "stats.json.lock"})) << "no temporary file is left";

    stats::Tracker again = stats::New();
    EXPECT_EQ(again.Load(p).Status, Read);
    EXPECT_EQ(again.Life, t.Life);
}

TEST_F(FilesTest, FailedSaveKeepsDirtyAndTheOldFile) {
    stats::Tracker t = stats::New();
    t.Life = preset;
    t.Dirty = true;

    // The parent of the path is a file.
    const fs::path file = dir / "plain";
    write(file, "keep");
    EXPECT_FALSE(t.Save(file / "stats.json").Ok());
    EXPECT_TRUE(t.Dirty);
    EXPECT_EQ(read(file), "keep");

    // The target is a directory: it cannot be read to be added to, so
    // nothing is written over it (the lock beside it stays).
    const fs::path taken = dir / "taken";
    fs::create_directory(taken);
    const files::FileResult r = t.Save(taken);
    EXPECT_EQ(r.Error, files::FileError::Read);
    EXPECT_TRUE(t.Dirty);
    EXPECT_TRUE(fs::is_directory(taken));
    EXPECT_EQ(names(), (std::vector<std::string>{"plain", "taken", "taken.lock"})) << "no temporary file is left";

    EXPECT_EQ(t.Save("").Error, files::FileError::NoPath);
    EXPECT_TRUE(t.Dirty);
}

// A directory that refuses new entries, as a read-only one does, but also
// for root, whom permission bits do not stop.
TEST_F(FilesTest, SaveIntoAReadOnlyDirectoryKeepsTheOldFile) {
    const fs::path p = dir / "stats.json";
    const std::string old = R"({"Games": 1})";
    write(p, old);
    testfs::FaultyFiles readOnly;
    readOnly.Fail = testfs::Call::CreateNew;
    readOnly.Code = EACCES;
    stats::Tracker t = stats::New();
    t.Dirty = true;
    const files::FileResult r = t.Save(p, readOnly);
    EXPECT_EQ(r.Error, files::FileError::Open);
    EXPECT_EQ(r.Code, EACCES);
    EXPECT_TRUE(t.Dirty);
    EXPECT_EQ(read(p), old);
    EXPECT_EQ(names(), (std::vector<std::string>{"stats.json", "stats.json.lock"}));
}

}  // namespace
