#include "stats/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace stats {

namespace fs = std::filesystem;

namespace {

// The few low-level calls the writer and the reader need, one set per
// platform, so that the logic below is written once.
#ifdef _WIN32
int openRead(const fs::path& p) {
    int fd = -1;
    if (_wsopen_s(&fd, p.c_str(), _O_RDONLY | _O_BINARY, _SH_DENYNO, 0) != 0) return -1;
    return fd;
}
int createNew(const fs::path& p) {
    int fd = -1;
    if (_wsopen_s(&fd, p.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _SH_DENYNO,
                  _S_IREAD | _S_IWRITE) != 0)
        return -1;
    return fd;
}
long long readSome(int fd, char* buf, std::size_t n) {
    return _read(fd, buf, static_cast<unsigned>(n > 1u << 30 ? 1u << 30 : n));
}
long long writeSome(int fd, const char* buf, std::size_t n) {
    return _write(fd, buf, static_cast<unsigned>(n > 1u << 30 ? 1u << 30 : n));
}
int flushToDisk(int fd) { return _commit(fd); }
int closeFile(int fd) { return _close(fd); }
int processID() { return _getpid(); }
bool replaceFile(const fs::path& from, const fs::path& to, int& code) {
    // Unlike a POSIX rename, a plain rename on Windows refuses to replace.
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    code = static_cast<int>(GetLastError());
    return false;
}
void syncDir(const fs::path&) {}  // MOVEFILE_WRITE_THROUGH has flushed the rename
bool processGone(int pid) {
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (h == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;  // no such process
    const bool gone = WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
    CloseHandle(h);
    return gone;
}
#else
int openRead(const fs::path& p) { return ::open(p.c_str(), O_RDONLY | O_CLOEXEC); }
int createNew(const fs::path& p) { return ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644); }
long long readSome(int fd, char* buf, std::size_t n) { return ::read(fd, buf, n); }
long long writeSome(int fd, const char* buf, std::size_t n) { return ::write(fd, buf, n); }
int flushToDisk(int fd) { return ::fsync(fd); }
int closeFile(int fd) { return ::close(fd); }
int processID() { return static_cast<int>(::getpid()); }
bool replaceFile(const fs::path& from, const fs::path& to, int& code) {
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    code = errno;
    return false;
}
// The rename itself lives in the directory; without this a power loss right
// after a save could bring back the old file. Some file systems cannot sync
// a directory, which costs only that last guarantee.
void syncDir(const fs::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    (void)::close(fd);
}
bool processGone(int pid) { return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }
#endif

bool isDir(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

#ifndef _WIN32
bool present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}
#endif

// Removes the temporaries that writers which died mid-save left beside
// path ("<name>.tmp-<pid>-<serial>" of a process that no longer runs), so
// that crashes do not pile them up. Another live writer's are left alone.
void removeStaleTemporaries(const fs::path& path) {
    // Native strings: a name the narrow code page cannot hold must not throw.
    const fs::path::string_type prefix = path.filename().native() + fs::path(".tmp-").native();
    std::error_code ec;
    fs::directory_iterator it(path.has_parent_path() ? path.parent_path() : fs::path("."), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path::string_type name = it->path().filename().native();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        int pid = 0;
        std::size_t i = prefix.size();
        for (; i < name.size() && name[i] >= '0' && name[i] <= '9' && pid < 100000000; i++)
            pid = pid * 10 + static_cast<int>(name[i] - '0');
        if (i == prefix.size() || i >= name.size() || name[i] != '-' || pid == processID()) continue;
        if (processGone(pid)) {
            std::error_code rmErr;
            fs::remove(it->path(), rmErr);
        }
    }
}

}  // namespace

FileResult CreateDirs(const fs::path& dir) {
    if (dir.empty()) return {};
#ifdef _WIN32
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !isDir(dir)) return {FileError::CreateDir, ec.value()};
    return {};
#else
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
#endif
}

FileResult WriteFileAtomic(const fs::path& path, std::string_view bytes) {
    if (path.empty() || !path.has_filename()) return {FileError::NoPath, 0};
    static std::atomic<unsigned> serial{0};
    removeStaleTemporaries(path);

    // The temporary sits beside the target: a rename is only atomic within
    // one file system. O_EXCL keeps two writers (or a stale leftover) from
    // sharing a temporary.
    fs::path tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; attempt++) {
        tmp = path;
        tmp += ".tmp-" + std::to_string(processID()) + "-" + std::to_string(serial++);
        fd = createNew(tmp);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return {FileError::Open, errno};

    auto fail = [&](FileError e, int code) -> FileResult {
        if (fd >= 0) (void)closeFile(fd);
        std::error_code ec;
        fs::remove(tmp, ec);
        return {e, code};
    };

    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const long long n = writeSome(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(FileError::Write, n < 0 ? errno : 0);
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (flushToDisk(fd) != 0) return fail(FileError::Flush, errno);
    const int closed = closeFile(fd);
    fd = -1;
    if (closed != 0) return fail(FileError::Write, errno);

    int code = 0;
    if (!replaceFile(tmp, path, code)) return fail(FileError::Rename, code);
    fs::path dir = path.parent_path();
    syncDir(dir.empty() ? fs::path(".") : dir);
    return {};
}

ReadResult ReadFileLimited(const fs::path& path, std::size_t limit) {
    ReadResult r;
    if (path.empty()) {
        r.Error = FileError::NoPath;
        return r;
    }
    const int fd = openRead(path);
    if (fd < 0) {
        r.Error = FileError::Open;
        r.Code = errno;
        return r;
    }
    // Read in chunks rather than trusting the reported size, which a
    // growing file or a special file can get wrong; stop one byte past the
    // limit to tell "exactly the limit" from "too large".
    char buf[4096];
    while (true) {
        const long long n = readSome(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            r.Error = FileError::Read;
            r.Code = errno;
            break;
        }
        if (n == 0) break;
        if (r.Text.size() + static_cast<std::size_t>(n) > limit) {
            r.Error = FileError::TooLarge;
            break;
        }
        r.Text.append(buf, static_cast<std::size_t>(n));
    }
    (void)closeFile(fd);
    if (!r.Ok()) r.Text.clear();
    return r;
}

}  // namespace stats
