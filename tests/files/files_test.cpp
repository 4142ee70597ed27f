#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "files/files.h"
#include "support/faulty_files.h"
#include "support/temp_dir.h"

#ifdef _WIN32
#include <process.h>
#else
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

class FilesTest : public testfs::TempDirTest {};

#ifdef _WIN32
int ownPID() { return _getpid(); }
#else
int ownPID() { return static_cast<int>(::getpid()); }
#endif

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

// A file read piece by piece: what is there comes back, a piece reaching
// past the end is refused whole, and what cannot be opened says why.
TEST_F(FilesTest, ReadOnlyFileReadsPiecesInsideTheFile) {
    const fs::path p = dir / "f";
    write(p, "0123456789");
    files::ReadOnlyFile f;
    ASSERT_TRUE(f.Open(p).Ok());
    EXPECT_EQ(f.Size(), 10u);
    std::string piece(4, '-');
    ASSERT_TRUE(f.ReadAt(3, piece.data(), 4).Ok());
    EXPECT_EQ(piece, "3456");
    ASSERT_TRUE(f.ReadAt(6, piece.data(), 4).Ok());
    EXPECT_EQ(piece, "6789");
    const files::FileResult past = f.ReadAt(8, piece.data(), 3);
    EXPECT_EQ(past.Error, files::FileError::Read);
    EXPECT_EQ(past.Code, 0);
    EXPECT_FALSE(f.ReadAt(~std::uint64_t{0}, piece.data(), 2).Ok());  // no wrap-around
    EXPECT_TRUE(f.ReadAt(10, piece.data(), 0).Ok());

    files::ReadOnlyFile missing;
    const files::FileResult r = missing.Open(dir / "missing");
    EXPECT_EQ(r.Error, files::FileError::Open);
    EXPECT_EQ(r.Code, ENOENT);
    EXPECT_EQ(missing.Size(), 0u);
    EXPECT_FALSE(missing.ReadAt(0, piece.data(), 1).Ok());
    files::ReadOnlyFile folder;
    EXPECT_FALSE(folder.Open(dir).Ok());
}

struct readOnlyFault {
    const char* Name;
    testfs::Call Fail;
    files::FileError Open, Read;  // what opening, then reading the first byte, gives
};

constexpr readOnlyFault readOnlyFaults[] = {
    {"the open fails", testfs::Call::OpenRead, files::FileError::Open, files::FileError::Open},
    {"the size cannot be learnt", testfs::Call::Size, files::FileError::Read, files::FileError::Open},
    {"a read fails", testfs::Call::ReadAt, files::FileError::None, files::FileError::Read},
};

TEST_F(FilesTest, ReadOnlyFileReportsEachFailingCall) {
    const fs::path p = dir / "f";
    write(p, "0123456789");
    for (const readOnlyFault& c : readOnlyFaults) {
        SCOPED_TRACE(c.Name);
        testfs::FaultyFiles disk;
        disk.Fail = c.Fail;
        files::ReadOnlyFile f(disk);
        const files::FileResult opened = f.Open(p);
        EXPECT_EQ(opened.Error, c.Open);
        if (!opened.Ok()) {
            EXPECT_EQ(opened.Code, EIO);
        }
        char b = 0;
        const files::FileResult read = f.ReadAt(0, &b, 1);
        EXPECT_EQ(read.Error, c.Read);
        EXPECT_EQ(disk.Failed, 1);
    }
}

// What a player reads when a save fails: the words, never a number, and the
// same on every platform for the codes a disk gives.
struct reasonCase {
    const char* Name;
    files::FileResult Result;
    const char* Want;
};

const reasonCase reasonCases[] = {
    {"a read-only folder", {files::FileError::Open, EACCES}, "permission denied"},
    {"a read-only file system", {files::FileError::Open, EROFS}, "read-only file system"},
    {"a full disk", {files::FileError::Write, ENOSPC}, "no space left on device"},
    {"a failing disk", {files::FileError::Flush, EIO}, "input/output error"},
    {"a file where a folder belongs", {files::FileError::CreateDir, ENOTDIR}, "not a directory"},
    {"a folder where the file belongs", {files::FileError::Rename, EISDIR}, "is a directory"},
    {"a missing file", {files::FileError::Open, ENOENT}, "no such file or directory"},
    {"another file system", {files::FileError::Rename, EXDEV}, "invalid cross-device link"},
    {"open in another program", {files::FileError::Rename, EBUSY}, "in use by another program"},
    {"a lock held too long", {files::FileError::Lock, EAGAIN}, "locked by another program"},
    {"a lock that cannot be created", {files::FileError::Lock, EACCES}, "permission denied"},
    {"no code: the kind speaks", {files::FileError::Write, 0}, "writing failed"},
    {"no code, too large", {files::FileError::TooLarge, 0}, "the file is too large"},
    {"no path", {files::FileError::NoPath, 0}, "no file name"},
};

TEST(Reason, SaysWhyInWords) {
    for (const reasonCase& c : reasonCases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(files::Reason(c.Result), c.Want);
    }
    // Other codes take the system's words, in lower case, never a bare number.
    const std::string other = files::Reason({files::FileError::Write, EINVAL});
    EXPECT_FALSE(other.empty());
    EXPECT_EQ(other.find_first_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos) << other;
}

TEST(Reason, ADamagedFileSaysHow) {
    EXPECT_EQ(files::Reason(files::LoadResult{files::LoadStatus::NotJSON, 0}), "not valid JSON");
    EXPECT_EQ(files::Reason(files::LoadResult{files::LoadStatus::OutOfRange, 0}), "a value out of range");
    EXPECT_EQ(files::Reason(files::LoadResult{files::LoadStatus::Unreadable, EACCES}),
              "reading failed: permission denied");
    EXPECT_EQ(files::Reason(files::LoadResult{files::LoadStatus::Unreadable, 0}), "reading failed");
}

struct windowsCase {
    const char* Name;
    std::uint32_t Code;
    int Want;
};

constexpr windowsCase windowsCases[] = {
    {"no error", 0, 0},
    {"ERROR_FILE_NOT_FOUND", 2, ENOENT},
    {"ERROR_PATH_NOT_FOUND", 3, ENOENT},
    {"ERROR_ACCESS_DENIED", 5, EACCES},
    {"ERROR_NOT_SAME_DEVICE", 17, EXDEV},
    {"ERROR_WRITE_PROTECT", 19, EROFS},
    {"ERROR_SHARING_VIOLATION", 32, EBUSY},
    {"ERROR_LOCK_VIOLATION", 33, EAGAIN},
    {"ERROR_HANDLE_DISK_FULL", 39, ENOSPC},
    {"ERROR_DISK_FULL", 112, ENOSPC},
    {"ERROR_ALREADY_EXISTS", 183, EEXIST},
    {"an unknown code", 123456, EIO},
};

TEST(Reason, WindowsCodesBecomeErrno) {
    for (const windowsCase& c : windowsCases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(files::ErrnoFromWindows(c.Code), c.Want);
    }
    EXPECT_EQ(files::Reason({files::FileError::Open, files::ErrnoFromWindows(5)}), "permission denied");
}

// Two holders of one file's lock (two programs, or two saves of one): the
// second waits until the first lets go.
TEST_F(FilesTest, ALockIsHeldByOneAtATime) {
    const fs::path p = dir / "stats.json";
    auto first = std::make_unique<files::FileLock>();
    ASSERT_TRUE(first->Take(p).Ok());
    EXPECT_TRUE(fs::exists(dir / "stats.json.lock"));

    std::atomic<bool> taken{false};
    std::thread second([&] {
        files::FileLock l;
        const files::FileResult r = l.Take(p);
        EXPECT_TRUE(r.Ok()) << files::Reason(r);
        taken = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(taken) << "the second took a lock the first still held";
    first.reset();
    second.join();
    EXPECT_TRUE(taken);
    EXPECT_EQ(names(), std::vector<std::string>{"stats.json.lock"}) << "the lock file stays; nothing else is made";

    // A lock that cannot be had is a failure with its reason.
    testfs::FaultyFiles noLock;
    noLock.Fail = testfs::Call::Lock;
    noLock.Code = EACCES;
    files::FileLock refused(noLock);
    const files::FileResult r = refused.Take(p);
    EXPECT_EQ(r.Error, files::FileError::Lock);
    EXPECT_EQ(files::Reason(r), "permission denied");
    files::FileLock nowhere;
    EXPECT_EQ(nowhere.Take(dir / "no" / "such" / "folder" / "f").Error, files::FileError::Lock);
}

// A file written in pieces, with its first bytes filled in last, as the
// runner writes a sound file whose length is known only at the end.
TEST_F(FilesTest, AtomicFileInPiecesWithTheHeaderLast) {
    const fs::path p = dir / "out.wav";
    write(p, "old");
    {
        files::AtomicFile f;
        ASSERT_TRUE(f.Open(p).Ok());
        ASSERT_TRUE(f.Append("....").Ok());
        for (int i = 0; i < 100; i++) ASSERT_TRUE(f.Append("abc").Ok());
        ASSERT_TRUE(f.Append("").Ok());
        EXPECT_EQ(f.Size(), 304);
        ASSERT_TRUE(f.WriteAt(0, "HD").Ok());
        ASSERT_TRUE(f.WriteAt(2, "R!").Ok());
        ASSERT_TRUE(f.Append("end").Ok());  // after a rewrite, appending goes on at the end
        EXPECT_EQ(read(p), "old") << "the target is untouched until the commit";
        EXPECT_EQ(names().size(), 2u) << "the temporary beside it";
        ASSERT_TRUE(f.Commit().Ok());
    }
    std::string want = "HDR!";
    for (int i = 0; i < 100; i++) want += "abc";
    EXPECT_EQ(read(p), want + "end");
    EXPECT_EQ(names(), std::vector<std::string>{"out.wav"});
}

TEST_F(FilesTest, AtomicFileDroppedOrAbortedLeavesTheTargetAlone) {
    const fs::path kept = dir / "kept.wav";
    write(kept, "old");
    {
        files::AtomicFile f;
        ASSERT_TRUE(f.Open(kept).Ok());
        ASSERT_TRUE(f.Append("new bytes").Ok());
    }  // a run that ended without Commit
    EXPECT_EQ(read(kept), "old");
    {
        files::AtomicFile f;
        ASSERT_TRUE(f.Open(dir / "never.wav").Ok());
        ASSERT_TRUE(f.Append("new bytes").Ok());
        f.Abort();
        EXPECT_EQ(f.Append("x").Error, files::FileError::Open);
        EXPECT_EQ(f.Commit().Error, files::FileError::Open);
    }
    EXPECT_EQ(names(), std::vector<std::string>{"kept.wav"});

    files::AtomicFile f;
    EXPECT_EQ(f.Open("").Error, files::FileError::NoPath);
    EXPECT_EQ(f.Append("x").Error, files::FileError::NoPath);
    EXPECT_EQ(f.Open(dir / "no" / "such" / "folder.wav").Error, files::FileError::Open);
    EXPECT_EQ(f.Commit().Error, files::FileError::Open);
}

// Every call of a piecewise write that can fail, failing as a disk or a
// full file system makes it fail: the target keeps what it held, no
// temporary is left, and the failure is reported by that call and every
// call after it, so that the writer finds out at the end at the latest.
struct pieceFault {
    const char* Name;
    testfs::Call Fail;
    int Code;
    std::size_t Room;  // Write: bytes written before it fails
    int Skip;          // calls of that kind that succeed first
    files::FileError Want;
    bool Replaced;     // the new file is in place despite the failure
};

constexpr pieceFault pieceFaults[] = {
    {"the temporary cannot be created", testfs::Call::CreateNew, EACCES, 0, 0, files::FileError::Open, false},
    {"the first piece cannot be written", testfs::Call::Write, EIO, 0, 0, files::FileError::Write, false},
    {"the disk fills in the third piece", testfs::Call::Write, ENOSPC, 2 * 6 + 3, 0, files::FileError::Write, false},
    {"the header cannot be written", testfs::Call::WriteAt, EIO, 0, 0, files::FileError::Write, false},
    {"the flush to the disk fails", testfs::Call::Sync, EIO, 0, 0, files::FileError::Flush, false},
    {"closing fails", testfs::Call::Close, EIO, 0, 0, files::FileError::Write, false},
    {"the rename fails", testfs::Call::Replace, EXDEV, 0, 0, files::FileError::Rename, false},
    {"the directory flush fails", testfs::Call::SyncDir, EIO, 0, 0, files::FileError::Flush, true},
};

TEST_F(FilesTest, AtomicFileFailuresKeepTheOldFileAndAreReported) {
    const std::string old(300, 'o');
    for (const pieceFault& c : pieceFaults) {
        SCOPED_TRACE(c.Name);
        const fs::path p = dir / "sound.wav";
        write(p, old);
        testfs::FaultyFiles faults;
        faults.Fail = c.Fail;
        faults.Code = c.Code;
        faults.Room = c.Room;
        faults.Skip = c.Skip;

        files::AtomicFile f;
        files::FileResult first;  // the first failure any call reported
        auto step = [&first](files::FileResult r) {
            if (first.Ok()) first = r;
            else EXPECT_EQ(r.Error, first.Error) << "a later call forgets the failure";
        };
        step(f.Open(p, faults));
        for (int i = 0; i < 4; i++) step(f.Append("HEADER"));
        step(f.WriteAt(0, "header"));
        step(f.Commit());

        EXPECT_GT(faults.Failed, 0) << "the fault was not reached";
        EXPECT_EQ(first.Error, c.Want);
        EXPECT_EQ(first.Code, c.Code);
        EXPECT_EQ(read(p), c.Replaced ? "headerHEADERHEADERHEADER" : old);
        EXPECT_EQ(names(), std::vector<std::string>{"sound.wav"}) << "the temporary is removed";
    }
}

// A log written in place: what was appended is in the file once flushed or
// closed, a second Open empties it, and a line never needs a system call of
// its own (a buffer of a fixed size gathers them).
TEST_F(FilesTest, StreamFileWritesInPlaceAsItGoes) {
    const fs::path p = dir / "session.rec";
    write(p, "an older recording, longer than the new one");
    files::StreamFile f;
    ASSERT_TRUE(f.Open(p).Ok());
    EXPECT_EQ(read(p), "") << "opening empties the file";
    ASSERT_TRUE(f.Append("0 key Z down\n").Ok());
    ASSERT_TRUE(f.Flush().Ok());
    EXPECT_EQ(read(p), "0 key Z down\n") << "flushed lines are readable while the log goes on";
    // More than the buffer holds, in one piece and in many.
    const std::string big(200 * 1024, 'b');
    ASSERT_TRUE(f.Append(big).Ok());
    for (int i = 0; i < 30000; i++) ASSERT_TRUE(f.Append("12345\n").Ok());
    ASSERT_TRUE(f.Close().Ok());
    std::string want = "0 key Z down\n" + big;
    for (int i = 0; i < 30000; i++) want += "12345\n";
    EXPECT_EQ(read(p), want);
    EXPECT_EQ(names(), std::vector<std::string>{"session.rec"}) << "no temporary: the file is written in place";
    EXPECT_TRUE(f.Close().Ok()) << "closing again does nothing";

    EXPECT_EQ(f.Open("").Error, files::FileError::NoPath);
    EXPECT_EQ(f.Append("x").Error, files::FileError::NoPath) << "the failure is kept";
    EXPECT_EQ(f.Open(dir / "no" / "such" / "folder.log").Error, files::FileError::Open);
}

// A disk that fails under a log: the failure comes back from the call that
// met it (a full buffer's Append, Flush or Close) and from every call after.
TEST_F(FilesTest, StreamFileFailuresAreKeptAndReported) {
    struct fault {
        const char* Name;
        testfs::Call Fail;
        int Code;
        std::size_t Room;
        files::FileError Want;
    };
    const fault faults[] = {
        {"the file cannot be created", testfs::Call::Create, EACCES, 0, files::FileError::Open},
        {"the disk is full at once", testfs::Call::Write, ENOSPC, 0, files::FileError::Write},
        {"the disk fills half-way", testfs::Call::Write, ENOSPC, 100 * 1024, files::FileError::Write},
        {"closing fails", testfs::Call::Close, EIO, 0, files::FileError::Write},
    };
    for (const fault& c : faults) {
        SCOPED_TRACE(c.Name);
        testfs::FaultyFiles disk;
        disk.Fail = c.Fail;
        disk.Code = c.Code;
        disk.Room = c.Room;
        files::StreamFile f;
        files::FileResult first;
        auto step = [&first](files::FileResult r) {
            if (first.Ok()) first = r;
            else EXPECT_EQ(r.Error, first.Error) << "a later call forgets the failure";
        };
        step(f.Open(dir / "timing.log", disk));
        for (int i = 0; i < 50000; i++) step(f.Append("a line of the log\n"));
        step(f.Close());
        EXPECT_GT(disk.Failed, 0) << "the fault was not reached";
        EXPECT_EQ(first.Error, c.Want);
        EXPECT_EQ(first.Code, c.Code);
        EXPECT_FALSE(f.IsOpen());
    }
}

// A save clears away the temporaries that writers which died mid-save left
// beside its file, asking the system whether each one's process still runs,
// and leaves everything else alone. 99999996 is no process here (a Windows
// id, a multiple of four, as large as the names' reading takes).
TEST_F(FilesTest, ASaveClearsOnlyTheDeadWritersTemporaries) {
    struct leftoverCase {
        const char* Name;
        std::string File;
        bool Cleared;
    };
    const std::vector<leftoverCase> cases = {
        {"a dead writer's", "stats.json.tmp-99999996-0", true},
        {"another dead writer's, a later one", "stats.json.tmp-99999996-17", true},
        {"this process's own", "stats.json.tmp-" + std::to_string(ownPID()) + "-99", false},
#ifndef _WIN32
        {"a live writer's", "stats.json.tmp-" + std::to_string(::getppid()) + "-0", false},
#endif
        {"no number", "stats.json.tmp-x-0", false},
        {"no serial", "stats.json.tmp-99999996", false},
        {"another file's", "settings.json.tmp-99999996-0", false},
        {"the file itself", "stats.json", false},
    };
    for (const leftoverCase& c : cases) write(dir / c.File, "left");
    {
        files::AtomicFile f;
        ASSERT_TRUE(f.Open(dir / "stats.json").Ok());
        f.Abort();
    }
    for (const leftoverCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(fs::exists(dir / c.File), !c.Cleared);
    }
}

// Whether the progress line may be written over: never in a file, nor
// with no stream at all.
TEST(IsTerminal, NeitherAFileNorNoStream) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(files::IsTerminal(f));
    std::fclose(f);
    EXPECT_FALSE(files::IsTerminal(nullptr));
}

// Where a folder's name ends in a path the user gives: a backslash only on
// Windows, where it is the system's own separator.
TEST(PathSeparators, AreTheSystemsOwn) {
#ifdef _WIN32
    EXPECT_EQ(files::PathSeparators(), "/\\");
#else
    EXPECT_EQ(files::PathSeparators(), "/");
#endif
}

}  // namespace
