#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "stats/atomic_file.h"
#include "stats/stats.h"
#include "support/faulty_files.h"

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

// A fresh directory per test, removed afterwards.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() / (std::string("quelbar_stats_") + info->name() + "_" +
                                           std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }

    static void write(const fs::path& p, const std::string& text) {
        std::ofstream f(p, std::ios::binary);
        f << text;
    }
    static std::string read(const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
    // The names in dir, to see that no temporary file is left behind.
    std::vector<std::string> names() const {
        std::vector<std::string> v;
        for (const auto& e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
        return v;
    }

    fs::path dir;
};

constexpr stats::Counts preset{1, 2, 3, 4, 5, 6, 7};  // tells "unchanged" from "loaded as 0"

using enum stats::LoadStatus;

struct loadCase {
    const char* Name;
    const char* Text;
    stats::Counts Want;
    stats::LoadStatus Status = Read;  // what Load reports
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
    write(big, R"({"Games": 5, "Pad": ")" + std::string(stats::MaxFileBytes, 'x') + R"("})");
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
    EXPECT_EQ(names(), std::vector<std::string>{"stats.json"}) << "no temporary file is left";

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

    // The target is a directory: the rename fails after the data was written.
    const fs::path taken = dir / "taken";
    fs::create_directory(taken);
    const stats::FileResult r = t.Save(taken);
    EXPECT_EQ(r.Error, stats::FileError::Rename);
    EXPECT_TRUE(t.Dirty);
    EXPECT_TRUE(fs::is_directory(taken));
    EXPECT_EQ(names().size(), 2u) << "the temporary file is removed";

    EXPECT_EQ(t.Save("").Error, stats::FileError::NoPath);
    EXPECT_TRUE(t.Dirty);
}

// A directory that refuses new entries, as a read-only one does, but also
// for root, whom permission bits do not stop.
TEST_F(FilesTest, SaveIntoAReadOnlyDirectoryKeepsTheOldFile) {
    const fs::path p = dir / "stats.json";
    write(p, "old");
    testfs::FaultyFiles readOnly;
    readOnly.Fail = testfs::Call::CreateNew;
    readOnly.Code = EACCES;
    stats::Tracker t = stats::New();
    t.Dirty = true;
    const stats::FileResult r = t.Save(p, readOnly);
    EXPECT_EQ(r.Error, stats::FileError::Open);
    EXPECT_EQ(r.Code, EACCES);
    EXPECT_TRUE(t.Dirty);
    EXPECT_EQ(read(p), "old");
    EXPECT_EQ(names(), std::vector<std::string>{"stats.json"});
}

#ifndef _WIN32
// A write cut short (here by the file size limit, which stops root too) must
// leave the old file whole and no temporary behind.
TEST_F(FilesTest, WriteCutShortKeepsTheOldFile) {
    const fs::path p = dir / "stats.json";
    write(p, "old");
    struct rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const stats::FileResult r = stats::WriteFileAtomic(p, std::string(1000, 'n'));
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_EQ(r.Error, stats::FileError::Write);
    EXPECT_EQ(read(p), "old");
    EXPECT_EQ(names(), std::vector<std::string>{"stats.json"});
}

TEST_F(FilesTest, PermissionsOfCreatedDirectoriesAndFiles) {
    const mode_t oldMask = ::umask(022);
    const fs::path deep = dir / "a" / "b";
    const stats::FileResult made = stats::CreateDirs(deep);
    const stats::FileResult written = stats::WriteFileAtomic(deep / "f.json", "{}");
    ::umask(oldMask);
    ASSERT_TRUE(made.Ok());
    ASSERT_TRUE(written.Ok());
    struct stat st{};
    ASSERT_EQ(::stat((dir / "a").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    ASSERT_EQ(::stat(deep.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    ASSERT_EQ(::stat((deep / "f.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}
#endif

TEST_F(FilesTest, CreateDirsAcceptsExistingDirectoriesOnly) {
    EXPECT_TRUE(stats::CreateDirs(dir).Ok());
    EXPECT_TRUE(stats::CreateDirs(dir / "x" / "y" / "z").Ok());
    EXPECT_TRUE(fs::is_directory(dir / "x" / "y" / "z"));
    write(dir / "file", "");
    EXPECT_EQ(stats::CreateDirs(dir / "file").Error, stats::FileError::CreateDir);
    EXPECT_EQ(stats::CreateDirs(dir / "file" / "sub").Error, stats::FileError::CreateDir);
}

TEST_F(FilesTest, WriteReplacesTheWholeFile) {
    const fs::path p = dir / "f";
    write(p, std::string(500, 'o'));
    ASSERT_TRUE(stats::WriteFileAtomic(p, "new").Ok());
    EXPECT_EQ(read(p), "new");
    ASSERT_TRUE(stats::WriteFileAtomic(p, "").Ok());
    EXPECT_EQ(read(p), "");
    EXPECT_EQ(names(), std::vector<std::string>{"f"});
}

struct limitCase {
    const char* Name;
    std::size_t Size;
    stats::FileError Want;
};

constexpr limitCase limitCases[] = {
    {"empty", 0, stats::FileError::None},
    {"just below the limit", 99, stats::FileError::None},
    {"exactly the limit", 100, stats::FileError::None},
    {"one byte over", 101, stats::FileError::TooLarge},
    {"many reads over", 10000, stats::FileError::TooLarge},
};

TEST_F(FilesTest, ReadRefusesFilesOverTheLimit) {
    for (const limitCase& c : limitCases) {
        SCOPED_TRACE(c.Name);
        const fs::path p = dir / "f";
        write(p, std::string(c.Size, 'a'));
        const stats::ReadResult r = stats::ReadFileLimited(p, 100);
        EXPECT_EQ(r.Error, c.Want);
        EXPECT_EQ(r.Text.size(), c.Want == stats::FileError::None ? c.Size : 0);
    }
    EXPECT_EQ(stats::ReadFileLimited(dir / "missing").Error, stats::FileError::Open);
}

}  // namespace
