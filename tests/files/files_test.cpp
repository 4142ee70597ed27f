#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "files/files.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

class FilesTest : public testfs::TempDirTest {};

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
    const files::FileResult r = files::WriteFileAtomic(p, std::string(1000, 'n'));
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_EQ(r.Error, files::FileError::Write);
    EXPECT_EQ(read(p), "old");
    EXPECT_EQ(names(), std::vector<std::string>{"stats.json"});
}

TEST_F(FilesTest, PermissionsOfCreatedDirectoriesAndFiles) {
    const mode_t oldMask = ::umask(022);
    const fs::path deep = dir / "a" / "b";
    const files::FileResult made = files::CreateDirs(deep);
    const files::FileResult written = files::WriteFileAtomic(deep / "f.json", "{}");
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
    EXPECT_TRUE(files::CreateDirs(dir).Ok());
    EXPECT_TRUE(files::CreateDirs(dir / "x" / "y" / "z").Ok());
    EXPECT_TRUE(fs::is_directory(dir / "x" / "y" / "z"));
    write(dir / "file", "");
    EXPECT_EQ(files::CreateDirs(dir / "file").Error, files::FileError::CreateDir);
    EXPECT_EQ(files::CreateDirs(dir / "file" / "sub").Error, files::FileError::CreateDir);
}

TEST_F(FilesTest, WriteReplacesTheWholeFile) {
    const fs::path p = dir / "f";
    write(p, std::string(500, 'o'));
    ASSERT_TRUE(files::WriteFileAtomic(p, "new").Ok());
    EXPECT_EQ(read(p), "new");
    ASSERT_TRUE(files::WriteFileAtomic(p, "").Ok());
    EXPECT_EQ(read(p), "");
    EXPECT_EQ(names(), std::vector<std::string>{"f"});
}

struct limitCase {
    const char* Name;
    std::size_t Size;
    files::FileError Want;
};

constexpr limitCase limitCases[] = {
    {"empty", 0, files::FileError::None},
    {"just below the limit", 99, files::FileError::None},
    {"exactly the limit", 100, files::FileError::None},
    {"one byte over", 101, files::FileError::TooLarge},
    {"many reads over", 10000, files::FileError::TooLarge},
};

TEST_F(FilesTest, ReadRefusesFilesOverTheLimit) {
    for (const limitCase& c : limitCases) {
        SCOPED_TRACE(c.Name);
        const fs::path p = dir / "f";
        write(p, std::string(c.Size, 'a'));
        const files::ReadResult r = files::ReadFileLimited(p, 100);
        EXPECT_EQ(r.Error, c.Want);
        EXPECT_EQ(r.Text.size(), c.Want == files::FileError::None ? c.Size : 0);
    }
    EXPECT_EQ(files::ReadFileLimited(dir / "missing").Error, files::FileError::Open);
}

}  // namespace
