// The files module's calls on a POSIX system (the browser's too): plain
// descriptors, positioned reads and writes, flock for the lock.
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/files.h"
#include "files/system.h"

namespace files {

namespace fs = std::filesystem;

namespace {

class systemFiles final : public FileSystem {
public:
    SysResult OpenRead(const fs::path& p) override { return opened(::open(p.c_str(), O_RDONLY | O_CLOEXEC)); }
    SysResult CreateNew(const fs::path& p) override {
        return opened(::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    }
    SysResult Create(const fs::path& p) override {
        return opened(::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    }
    SysResult Read(Handle h, char* buf, std::size_t n) override {
        ssize_t r;
        do r = ::read(static_cast<int>(h), buf, n);
        while (r < 0 && errno == EINTR);
        return r < 0 ? SysResult{0, errno} : SysResult{r, 0};
    }
    SysResult ReadAt(Handle h, std::int64_t offset, char* buf, std::size_t n) override {
        ssize_t r;
        do r = ::pread(static_cast<int>(h), buf, n, static_cast<off_t>(offset));
        while (r < 0 && errno == EINTR);
        return r < 0 ? SysResult{0, errno} : SysResult{r, 0};
    }
    SysResult Size(Handle h) override {
        struct stat st{};
        if (::fstat(static_cast<int>(h), &st) != 0) return {0, errno};
        // A directory opens for reading too, and has no bytes to give.
        if (S_ISDIR(st.st_mode)) return {0, EISDIR};
        return {static_cast<std::int64_t>(st.st_size), 0};
    }
    SysResult Write(Handle h, const char* buf, std::size_t n) override {
        ssize_t r;
        do r = ::write(static_cast<int>(h), buf, n);
        while (r < 0 && errno == EINTR);
        return r < 0 ? SysResult{0, errno} : SysResult{r, 0};
    }
    SysResult WriteAt(Handle h, std::int64_t offset, const char* buf, std::size_t n) override {
        ssize_t r;
        do r = ::pwrite(static_cast<int>(h), buf, n, static_cast<off_t>(offset));
        while (r < 0 && errno == EINTR);
        return r < 0 ? SysResult{0, errno} : SysResult{r, 0};
    }
    SysResult Sync(Handle h) override {
        int r;
        do r = ::fsync(static_cast<int>(h));
        while (r != 0 && errno == EINTR);
        return r != 0 ? SysResult{0, errno} : SysResult{};
    }
    // Not retried on EINTR: the descriptor is gone either way.
    SysResult Close(Handle h) override { return ::close(static_cast<int>(h)) != 0 ? SysResult{0, errno} : SysResult{}; }
    SysResult Replace(const fs::path& from, const fs::path& to) override {
        return ::rename(from.c_str(), to.c_str()) != 0 ? SysResult{0, errno} : SysResult{};
    }
    // The rename itself lives in the directory; without this a power loss
    // right after a save could bring back the old file. A directory that
    // cannot be opened, or a file system that cannot sync one, costs only
    // that last guarantee and is no failure.
    SysResult SyncDir(const fs::path& dir) override {
        const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return {};
        SysResult r;
        if (::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP && errno != EOPNOTSUPP) r.Code = errno;
        (void)::close(fd);
        return r;
    }
    SysResult Remove(const fs::path& p) override {
        return ::unlink(p.c_str()) != 0 && errno != ENOENT ? SysResult{0, errno} : SysResult{};
    }
    // Read only is enough for flock, and lets a lock file that is not ours
    // to write still be used. Closing the descriptor releases the lock.
    SysResult Lock(const fs::path& p) override {
        const int fd = ::open(p.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) return {0, errno};
        for (int waited = 0;;) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return {fd, 0};
            const int e = errno;
            if (e == EINTR) continue;
            // A file system without locks: the save's reading right before
            // its replace still narrows the window to a moment.
            if (e == ENOLCK || e == EOPNOTSUPP || e == ENOSYS || e == EINVAL) return {fd, 0};
            if (e != EWOULDBLOCK || waited >= LockWaitMs) {
                (void)::close(fd);
                return {0, e == EWOULDBLOCK ? EAGAIN : e};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(LockPollMs));
            waited += LockPollMs;
        }
    }

private:
    static SysResult opened(int fd) { return fd < 0 ? SysResult{0, errno} : SysResult{fd, 0}; }
};

bool present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

}  // namespace

int processID() { return static_cast<int>(::getpid()); }
bool processGone(int pid) { return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

FileResult CreateDirs(const fs::path& dir) {
    if (dir.empty()) return {};
    fs::path p;
    for (const fs::path& part : dir) {
        p /= part;
        if (isDir(p)) continue;
        if (present(p)) return {FileError::CreateDir, ENOTDIR};
        if (::mkdir(p.c_str(), 0755) != 0 && !(errno == EEXIST && isDir(p))) {
            return {FileError::CreateDir, errno};
        }
    }
    return {};
}

std::string_view PathSeparators() { return "/"; }

bool IsTerminal(std::FILE* out) { return out != nullptr && ::isatty(::fileno(out)) != 0; }

FileSystem& SystemFiles() {
    static systemFiles files;
    return files;
}

}  // namespace files
