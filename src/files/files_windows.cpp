// The files module's calls on Windows: the C runtime's descriptors over
// wide paths, and the Win32 calls where the runtime has none (a replacing
// rename, a lock).
#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <share.h>
#include <sys/stat.h>

#include "files/files.h"
#include "files/system.h"
#include "files/winapi.h"

namespace files {

namespace fs = std::filesystem;

namespace {

// The standard library answers in errno values or in Windows codes,
// depending on the call underneath.
int errnoOf(const std::error_code& ec) {
    if (!ec) return 0;
    if (ec.category() == std::generic_category()) return ec.value();
    return ErrnoFromWindows(static_cast<std::uint32_t>(ec.value()));
}

class systemFiles final : public FileSystem {
public:
    SysResult OpenRead(const fs::path& p) override { return opened(p, _O_RDONLY); }
    SysResult CreateNew(const fs::path& p) override { return opened(p, _O_WRONLY | _O_CREAT | _O_EXCL); }
    SysResult Create(const fs::path& p) override { return opened(p, _O_WRONLY | _O_CREAT | _O_TRUNC); }
    SysResult Read(Handle h, char* buf, std::size_t n) override {
        return counted(_read(static_cast<int>(h), buf, chunk(n)));
    }
    // The C runtime has no positioned read: the position is moved, which no
    // reader of the file relies on.
    SysResult ReadAt(Handle h, std::int64_t offset, char* buf, std::size_t n) override {
        if (_lseeki64(static_cast<int>(h), offset, SEEK_SET) < 0) return {0, errno};
        return counted(_read(static_cast<int>(h), buf, chunk(n)));
    }
    SysResult Size(Handle h) override {
        struct _stat64 st{};
        if (_fstat64(static_cast<int>(h), &st) != 0) return {0, errno};
        return {static_cast<std::int64_t>(st.st_size), 0};
    }
    SysResult Write(Handle h, const char* buf, std::size_t n) override {
        return counted(_write(static_cast<int>(h), buf, chunk(n)));
    }
    // The C runtime has no positioned write: seek there and back.
    SysResult WriteAt(Handle h, std::int64_t offset, const char* buf, std::size_t n) override {
        const int fd = static_cast<int>(h);
        const __int64 here = _lseeki64(fd, 0, SEEK_CUR);
        if (here < 0 || _lseeki64(fd, offset, SEEK_SET) < 0) return {0, errno};
        const SysResult r = counted(_write(fd, buf, chunk(n)));
        if (_lseeki64(fd, here, SEEK_SET) < 0) return {0, errno};
        return r;
    }
    SysResult Sync(Handle h) override { return done(_commit(static_cast<int>(h))); }
    SysResult Close(Handle h) override { return done(_close(static_cast<int>(h))); }
    SysResult Replace(const fs::path& from, const fs::path& to) override {
        // Unlike a POSIX rename, a plain rename on Windows refuses to replace.
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return {};
        // A vanished source reads as ENOENT here too, which callers look for.
        return {0, ErrnoFromWindows(GetLastError())};
    }
    SysResult SyncDir(const fs::path&) override { return {}; }  // MOVEFILE_WRITE_THROUGH has flushed the rename
    SysResult Remove(const fs::path& p) override {
        std::error_code ec;
        fs::remove(p, ec);
        return {0, errnoOf(ec)};
    }
    // Closing the descriptor closes the handle, which releases the lock.
    SysResult Lock(const fs::path& p) override {
        const SysResult o = opened(p, _O_RDONLY | _O_CREAT);
        if (!o.Ok()) return o;
        const int fd = static_cast<int>(o.N);
        const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
        for (int waited = 0;; waited += LockPollMs) {
            OVERLAPPED at{};
            if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return {fd, 0};
            const DWORD e = GetLastError();
            if (e == ERROR_NOT_SUPPORTED || e == ERROR_INVALID_FUNCTION) return {fd, 0};  // no locks here
            if (e != ERROR_LOCK_VIOLATION || waited >= LockWaitMs) {
                (void)_close(fd);
                return {0, e == ERROR_LOCK_VIOLATION ? EAGAIN : ErrnoFromWindows(e)};
            }
            Sleep(LockPollMs);
        }
    }

private:
    // Binary, shared with every other opener as POSIX files are; a file
    // created is readable and writable.
    static SysResult opened(const fs::path& p, int flags) {
        int fd = -1;
        if (const errno_t e = _wsopen_s(&fd, p.c_str(), flags | _O_BINARY, _SH_DENYNO, _S_IREAD | _S_IWRITE); e != 0)
            return {0, e};
        return {fd, 0};
    }
    static unsigned chunk(std::size_t n) { return static_cast<unsigned>(n > 1u << 30 ? 1u << 30 : n); }
    static SysResult counted(int n) { return n < 0 ? SysResult{0, errno} : SysResult{n, 0}; }
    static SysResult done(int r) { return r != 0 ? SysResult{0, errno} : SysResult{}; }
};

}  // namespace

int processID() { return _getpid(); }
bool processGone(int pid) {
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (h == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;  // no such process
    const bool gone = WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
    CloseHandle(h);
    return gone;
}

FileResult CreateDirs(const fs::path& dir) {
    if (dir.empty()) return {};
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !isDir(dir)) return {FileError::CreateDir, ec ? errnoOf(ec) : ENOTDIR};
    return {};
}

std::string_view PathSeparators() { return "/\\"; }

bool IsTerminal(std::FILE* out) { return out != nullptr && _isatty(_fileno(out)) != 0; }

FileSystem& SystemFiles() {
    static systemFiles files;
    return files;
}

}  // namespace files
