#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <thread>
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

// A file the player imports is taken whole or refused: unlike a load,
// nothing of a damaged one is kept.
struct decodeCase {
    const char* Name;
    std::string Text;
    stats::Counts Want;
    const char* Error = "";  // empty: taken
};

const decodeCase decodeCases[] = {
    {"an exported file", stats::Encode({1, 2, 3, 4, 5, 6, 7}), {1, 2, 3, 4, 5, 6, 7}},
    {"some members, in any case; the others zero", R"({"games": 5, "BestScore": 900, "Extra": "x"})",
     {.Games = 5, .BestScore = 900}},
    {"not JSON", R"({"Games": 5,)", {}, "the file is not JSON"},
    {"an empty file", "", {}, "the file is not JSON"},
    {"a JSON array", "[1, 2]", {}, "the file is not statistics"},
    {"another file of ours", R"({"View": "classic", "Volume": 80})", {}, "the file holds none of the statistics' counts"},
    {"a fraction", R"({"Games": 1, "Hits": 2.5})", {}, "\"Hits\" is not a whole number"},
    {"a text", R"({"Shots": "12"})", {}, "\"Shots\" is not a whole number"},
    {"beyond the range", R"({"Games": 9223372036854775808})", {}, "\"Games\" is not a whole number"},
    {"zero is a count", R"({"Games": 0, "ShipsLost": 0, "Hits": 3})", {.Hits = 3}},
    {"an exported file of no games", stats::Encode({}), {}},
    {"negative", R"({"Games": 1, "ShipsLost": -1})", {}, "\"ShipsLost\" is negative"},
    {"far too large", R"({"Games": 5, "Pad": ")" + std::string(files::MaxFileBytes, 'x') + R"("})", {},
     "the file is too large to be statistics"},
};

TEST(Decode, TakesAWholeFileOrSaysWhyNot) {
    for (const decodeCase& c : decodeCases) {
        SCOPED_TRACE(c.Name);
        const stats::Decoded d = stats::Decode(c.Text);
        EXPECT_EQ(d.Error, c.Error);
        if (d.Ok()) {
            EXPECT_EQ(d.Value, c.Want);
        }
    }
}

// A replace writes the counts whatever the file held, and keeps a damaged
// file aside first, as a save does.
TEST_F(FilesTest, ReplaceWritesTheCountsWhateverTheFileHeld) {
    const fs::path p = dir / "stats.json";
    write(p, stats::Encode({100, 100, 100, 100, 100, 100, 100}));
    files::StartFile start;
    const stats::SaveResult r = stats::ReplaceFile(p, {1, 2, 3, 4, 5, 6, 7}, start);
    ASSERT_TRUE(r.Ok()) << files::Reason(r.File);
    EXPECT_EQ(read(p), stats::Encode({1, 2, 3, 4, 5, 6, 7})) << "replaced, not added to";
    EXPECT_FALSE(r.KeptAside);
    EXPECT_FALSE(fs::exists(dir / "stats.json.bad"));

    write(p, "\x89PNG");
    const stats::SaveResult again = stats::ReplaceFile(p, {.Games = 9}, start);
    ASSERT_TRUE(again.Ok());
    EXPECT_TRUE(again.KeptAside);
    EXPECT_EQ(read(dir / "stats.json.bad"), "\x89PNG");
    EXPECT_EQ(read(p), stats::Encode({.Games = 9}));

    EXPECT_FALSE(stats::ReplaceFile({}, {}, start).Ok());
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

// What a save adds to the file as it finds it on the disk: programs that
// share the folder add up, and what cannot be added to is kept, not lost.
struct mergeCase {
    const char* Name;
    const char* OnDisk;  // null: no file
    stats::Counts Unsaved;
    stats::Counts Own;   // the run's all-time counts
    stats::Counts Want;  // what the file holds afterwards
    bool KeptAside = false;
};

constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();

constexpr mergeCase mergeCases[] = {
    {"counters add, the file's better best score stays",
     R"({"Games": 3, "Shots": 30, "Hits": 1, "Shields": 2, "Motherships": 3, "ShipsLost": 4, "BestScore": 5000})",
     {1, 4, 5, 6, 7, 8, 2000}, {2, 14, 0, 0, 0, 0, 2000}, {4, 34, 6, 8, 10, 12, 5000}},
    {"a better best score of the run's replaces the file's", R"({"Games": 3, "BestScore": 5000})",
     {.Games = 1, .BestScore = 7000}, {.Games = 2, .BestScore = 7000}, {.Games = 4, .BestScore = 7000}},
    {"another program's counts the run has never seen are kept", R"({"Games": 40})", {.Shots = 1},
     {.Games = 2, .Shots = 1}, {.Games = 40, .Shots = 1}},
    {"nothing unsaved writes the file's counts back", R"({"Games": 3, "Hits": 9})", {}, {.Games = 1},
     {.Games = 3, .Hits = 9}},
    {"counters at the edge of the range stop there", R"({"Games": 9223372036854775807})", {.Games = 5},
     {.Games = 5}, {.Games = top}},
    {"no file: the run's own counts", nullptr, {.Games = 1}, {.Games = 9, .Hits = 2}, {.Games = 9, .Hits = 2}},
    {"not JSON: kept aside, the run's own counts", "{,}", {.Games = 1}, {.Games = 9}, {.Games = 9}, true},
    {"a member of the wrong type: kept aside, the run's own counts", R"({"Games": "3", "Shots": 5})",
     {.Games = 1}, {.Games = 9}, {.Games = 9}, true},
};

TEST_F(FilesTest, ASaveAddsToWhatTheFileHoldsNow) {
    for (const mergeCase& c : mergeCases) {
        SCOPED_TRACE(c.Name);
        const fs::path p = dir / "stats.json";
        const fs::path bad = dir / "stats.json.bad";
        if (c.OnDisk) write(p, c.OnDisk);
        files::StartFile start;  // intact at start: the damage, if any, is new
        ::testing::internal::CaptureStderr();
        const stats::SaveResult r = stats::AddToFile(p, c.Unsaved, c.Own, start);
        const std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(r.Ok()) << files::Reason(r.File);
        EXPECT_TRUE(r.Landed);
        EXPECT_EQ(r.Written, c.Want);
        EXPECT_EQ(read(p), stats::Encode(c.Want));
        EXPECT_EQ(r.KeptAside, c.KeptAside);
        EXPECT_EQ(fs::exists(bad), c.KeptAside);
        if (c.KeptAside) {
            EXPECT_EQ(read(bad), c.OnDisk);
            EXPECT_NE(err.find("kept as stats.json.bad"), std::string::npos) << err;
        }
        for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
    }
}

// A file that is there but cannot be read may hold another program's
// counts: it is neither written over nor moved, and the save fails.
TEST_F(FilesTest, AFileThatCannotBeReadIsNotAddedTo) {
    const fs::path p = dir / "stats.json";
    write(p, R"({"Games": 3})");
    testfs::FaultyFiles disk;
    disk.Fail = testfs::Call::Read;
    stats::Tracker t = stats::New();
    t.add(&stats::Counts::Shots, 2);
    EXPECT_EQ(t.Save(p, disk).Error, files::FileError::Read);
    EXPECT_EQ(read(p), R"({"Games": 3})");
    EXPECT_EQ(t.Unsaved, (stats::Counts{.Shots = 2}));
    EXPECT_TRUE(t.Dirty);

    // Nor when the lock cannot be had.
    testfs::FaultyFiles noLock;
    noLock.Fail = testfs::Call::Lock;
    noLock.Code = EACCES;
    const files::FileResult locked = t.Save(p, noLock);
    EXPECT_EQ(locked.Error, files::FileError::Lock);
    EXPECT_EQ(files::Reason(locked), "permission denied");
    EXPECT_EQ(read(p), R"({"Games": 3})");
    EXPECT_EQ(t.Unsaved, (stats::Counts{.Shots = 2}));

    ASSERT_TRUE(t.Save(p).Ok());
    EXPECT_EQ(read(p), stats::Encode({.Games = 3, .Shots = 2}));
    EXPECT_EQ(t.Life, (stats::Counts{.Games = 3, .Shots = 2})) << "the run now knows the file's counts";
    EXPECT_EQ(t.Unsaved, stats::Counts{});
    EXPECT_FALSE(t.Dirty);
}

// Two programs on one folder, saving in turn, each after playing: the
// all-time counts are the sum of both, whoever saves last.
TEST_F(FilesTest, TwoRunsSavingInTurnAddUp) {
    const fs::path p = dir / "stats.json";
    write(p, stats::Encode({.Games = 10, .Shots = 100, .BestScore = 500}));
    stats::Tracker a = stats::New(), b = stats::New();
    ASSERT_EQ(a.Load(p).Status, files::LoadStatus::Read);
    ASSERT_EQ(b.Load(p).Status, files::LoadStatus::Read);

    a.add(&stats::Counts::Games, 1);
    a.add(&stats::Counts::Shots, 3);
    b.add(&stats::Counts::Games, 1);
    b.add(&stats::Counts::Shots, 5);
    b.Life.BestScore = b.Unsaved.BestScore = 900;
    ASSERT_TRUE(a.Save(p).Ok());
    ASSERT_TRUE(b.Save(p).Ok());
    EXPECT_EQ(read(p), stats::Encode({.Games = 12, .Shots = 108, .BestScore = 900}));
    EXPECT_EQ(b.Life, (stats::Counts{.Games = 12, .Shots = 108, .BestScore = 900}));

    // a's next save fails: what it counted waits for the one after, which
    // comes after another of b's.
    a.add(&stats::Counts::Shots, 1);
    testfs::FaultyFiles full;
    full.Fail = testfs::Call::Write;
    full.Code = ENOSPC;
    EXPECT_FALSE(a.Save(p, full).Ok());
    b.add(&stats::Counts::Shots, 10);
    ASSERT_TRUE(b.Save(p).Ok());
    a.add(&stats::Counts::Shots, 1);
    ASSERT_TRUE(a.Save(p).Ok());
    EXPECT_EQ(read(p), stats::Encode({.Games = 12, .Shots = 120, .BestScore = 900}));
    EXPECT_EQ(a.Life, (stats::Counts{.Games = 12, .Shots = 120, .BestScore = 900}));
}

// A save on another thread, in two halves: what is counted while it runs
// stays unsaved, and a failed save's counts come back to be saved later.
TEST_F(FilesTest, ASaveInTwoHalvesKeepsWhatCameMeanwhile) {
    const fs::path p = dir / "stats.json";
    write(p, stats::Encode({.Games = 5}));
    stats::Tracker t = stats::New();
    (void)t.Load(p);
    t.add(&stats::Counts::Shots, 2);

    stats::Counts taken = t.TakeUnsaved();
    EXPECT_FALSE(t.Dirty);
    testfs::FaultyFiles failing;
    failing.Fail = testfs::Call::Sync;
    stats::SaveResult r = stats::AddToFile(p, taken, t.Life, t.File, failing);
    t.add(&stats::Counts::Hits, 1);  // meanwhile
    t.Finish(r, taken);
    EXPECT_EQ(t.Unsaved, (stats::Counts{.Shots = 2, .Hits = 1}));
    EXPECT_TRUE(t.Dirty);

    taken = t.TakeUnsaved();
    r = stats::AddToFile(p, taken, t.Life, t.File);
    t.add(&stats::Counts::Shields, 4);  // meanwhile
    t.Finish(r, taken);
    EXPECT_EQ(read(p), stats::Encode({.Games = 5, .Shots = 2, .Hits = 1}));
    EXPECT_EQ(t.Life, (stats::Counts{.Games = 5, .Shots = 2, .Hits = 1, .Shields = 4}));
    EXPECT_EQ(t.Unsaved, (stats::Counts{.Shields = 4}));
    EXPECT_TRUE(t.Dirty);
}

// The read, the sum and the replace happen under the file's lock: while
// another program holds it, a save waits and writes nothing.
TEST_F(FilesTest, ASaveWaitsForTheLock) {
    const fs::path p = dir / "stats.json";
    auto other = std::make_unique<files::FileLock>();
    ASSERT_TRUE(other->Take(p).Ok());
    std::atomic<bool> done{false};
    std::thread saving([&] {
        files::StartFile start;
        const stats::SaveResult r = stats::AddToFile(p, {.Games = 1}, {.Games = 1}, start);
        EXPECT_TRUE(r.Ok()) << files::Reason(r.File);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(done);
    EXPECT_FALSE(fs::exists(p)) << "written while another held the lock";
    // What the other program saved under its lock is added to.
    write(p, stats::Encode({.Games = 7}));
    other.reset();
    saving.join();
    EXPECT_EQ(read(p), stats::Encode({.Games = 8}));
}

}  // namespace
