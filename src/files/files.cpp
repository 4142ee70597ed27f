#include "files/files.h"

#include <atomic>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "files/system.h"

namespace files {

namespace fs = std::filesystem;

namespace {

// Removes the temporaries that writers which died mid-save left beside
// path ("<name>.tmp-<pid>-<serial>" of a process that no longer runs), so
// that crashes do not pile them up. Another live writer's are left alone.
void removeStaleTemporaries(const fs::path& path, FileSystem& files) {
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
        if (processGone(pid)) (void)files.Remove(it->path());
    }
}

}  // namespace

bool isDir(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

FileResult StreamFile::Open(const fs::path& path, FileSystem& fileSystem) {
    (void)Close();
    failed = {};
    files = &fileSystem;
    if (path.empty() || !path.has_filename()) return failed = {FileError::NoPath, 0};
    const SysResult r = files->Create(path);
    if (!r.Ok()) return failed = {FileError::Open, r.Code};
    h = r.N;
    open = true;
    buf.clear();
    buf.reserve(bufferBytes);
    return {};
}

FileResult StreamFile::writeOut(const char* p, std::size_t n) {
    while (n > 0) {
        const SysResult w = files->Write(h, p, n);
        if (!w.Ok()) return failed = {FileError::Write, w.Code};
        if (w.N <= 0) return failed = {FileError::Write, 0};
        p += w.N;
        n -= static_cast<std::size_t>(w.N);
    }
    return {};
}

FileResult StreamFile::Append(std::string_view bytes) {
    if (!failed.Ok()) return failed;
    if (!open) return {FileError::Open, 0};
    if (buf.size() + bytes.size() > bufferBytes) {
        if (const FileResult r = Flush(); !r.Ok()) return r;
        // More than the buffer holds goes straight out.
        if (bytes.size() > bufferBytes) return writeOut(bytes.data(), bytes.size());
    }
    buf.append(bytes);
    return {};
}

FileResult StreamFile::Flush() {
    if (!failed.Ok()) return failed;
    if (!open) return {FileError::Open, 0};
    const FileResult r = writeOut(buf.data(), buf.size());
    buf.clear();
    return r;
}

FileResult StreamFile::Close() {
    if (!open) return failed;
    (void)Flush();
    open = false;
    const SysResult closed = files->Close(h);
    if (failed.Ok() && !closed.Ok()) failed = {FileError::Write, closed.Code};
    return failed;
}

FileResult AtomicFile::Open(const fs::path& target, FileSystem& fileSystem) {
    Abort();
    failed = {};
    size = 0;
    files = &fileSystem;
    path = target;
    if (path.empty() || !path.has_filename()) return failed = {FileError::NoPath, 0};
    static std::atomic<unsigned> serial{0};
    removeStaleTemporaries(path, *files);

    // The temporary sits beside the target: a rename is only atomic within
    // one file system. Creating it exclusively keeps two writers (or a stale
    // leftover) from sharing a temporary.
    SysResult created;
    for (int attempt = 0; attempt < 100; attempt++) {
        tmp = path;
        tmp += ".tmp-" + std::to_string(processID()) + "-" + std::to_string(serial++);
        created = files->CreateNew(tmp);
        if (created.Code != EEXIST) break;
    }
    if (!created.Ok()) return failed = {FileError::Open, created.Code};
    h = created.N;
    open = true;
    return {};
}

FileResult AtomicFile::fail(FileError e, int code) {
    Abort();
    return failed = {e, code};
}

void AtomicFile::Abort() {
    if (!open) return;
    open = false;
    (void)files->Close(h);
    (void)files->Remove(tmp);
}

FileResult AtomicFile::writeAll(std::int64_t at, std::string_view bytes, bool append) {
    if (!failed.Ok()) return failed;
    if (!open) return {FileError::Open, 0};
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const SysResult w = append ? files->Write(h, p, left) : files->WriteAt(h, at, p, left);
        if (!w.Ok()) return fail(FileError::Write, w.Code);
        if (w.N <= 0) return fail(FileError::Write, 0);
        p += w.N;
        at += w.N;
        left -= static_cast<std::size_t>(w.N);
    }
    return {};
}

FileResult AtomicFile::Append(std::string_view bytes) {
    const FileResult r = writeAll(size, bytes, true);
    if (r.Ok()) size += static_cast<std::int64_t>(bytes.size());
    return r;
}

FileResult AtomicFile::WriteAt(std::int64_t offset, std::string_view bytes) {
    // Only over what is there: a write past the end would leave a hole.
    assert(offset >= 0 && offset + static_cast<std::int64_t>(bytes.size()) <= size);
    return writeAll(offset, bytes, false);
}

FileResult AtomicFile::Commit() {
    if (!failed.Ok()) return failed;
    if (!open) return {FileError::Open, 0};
    // Without the data on the disk the rename below could, after a power
    // loss, leave an empty or torn file under the real name.
    if (const SysResult r = files->Sync(h); !r.Ok()) return fail(FileError::Flush, r.Code);
    const SysResult closed = files->Close(h);
    open = false;
    if (!closed.Ok()) {
        (void)files->Remove(tmp);
        return failed = {FileError::Write, closed.Code};
    }
    if (const SysResult r = files->Replace(tmp, path); !r.Ok()) {
        (void)files->Remove(tmp);
        return failed = {FileError::Rename, r.Code};
    }
    const fs::path dir = path.parent_path();
    if (const SysResult r = files->SyncDir(dir.empty() ? fs::path(".") : dir); !r.Ok()) {
        return failed = {FileError::Flush, r.Code};
    }
    return {};
}

FileResult WriteFileAtomic(const fs::path& path, std::string_view bytes, FileSystem& files) {
    AtomicFile f;
    if (const FileResult r = f.Open(path, files); !r.Ok()) return r;
    if (const FileResult r = f.Append(bytes); !r.Ok()) return r;
    return f.Commit();
}

ReadResult ReadFileLimited(const fs::path& path, std::size_t limit, FileSystem& files) {
    ReadResult r;
    if (path.empty()) {
        r.Error = FileError::NoPath;
        return r;
    }
    const SysResult opened = files.OpenRead(path);
    if (!opened.Ok()) {
        r.Error = FileError::Open;
        r.Code = opened.Code;
        return r;
    }
    // Read in chunks rather than trusting the reported size, which a
    // growing file or a special file can get wrong; stop one byte past the
    // limit to tell "exactly the limit" from "too large".
    char buf[4096];
    while (true) {
        const SysResult n = files.Read(opened.N, buf, sizeof buf);
        if (!n.Ok()) {
            r.Error = FileError::Read;
            r.Code = n.Code;
            break;
        }
        if (n.N == 0) break;
        if (r.Text.size() + static_cast<std::size_t>(n.N) > limit) {
            r.Error = FileError::TooLarge;
            break;
        }
        r.Text.append(buf, static_cast<std::size_t>(n.N));
    }
    (void)files.Close(opened.N);
    if (!r.Ok()) r.Text.clear();
    return r;
}

ReadOnlyFile::~ReadOnlyFile() {
    if (open) (void)files->Close(h);
}

FileResult ReadOnlyFile::Open(const fs::path& path) {
    if (open) {
        (void)files->Close(h);
        open = false;
    }
    size = 0;
    if (path.empty()) return {FileError::NoPath, 0};
    const SysResult opened = files->OpenRead(path);
    if (!opened.Ok()) return {FileError::Open, opened.Code};
    const SysResult n = files->Size(opened.N);
    if (!n.Ok() || n.N < 0) {
        (void)files->Close(opened.N);
        return {FileError::Read, n.Code};
    }
    h = opened.N;
    open = true;
    size = static_cast<std::uint64_t>(n.N);
    return {};
}

FileResult ReadOnlyFile::ReadAt(std::uint64_t offset, char* out, std::size_t n) {
    if (!open) return {FileError::Open, 0};
    if (offset > size || n > size - offset) return {FileError::Read, 0};
    while (n > 0) {
        const SysResult r = files->ReadAt(h, static_cast<std::int64_t>(offset), out, n);
        if (!r.Ok()) return {FileError::Read, r.Code};
        if (r.N <= 0) return {FileError::Read, 0};  // the file has shrunk
        out += r.N;
        offset += static_cast<std::uint64_t>(r.N);
        n -= static_cast<std::size_t>(r.N);
    }
    return {};
}

int ErrnoFromWindows(std::uint32_t code) {
    // The codes a file call meets in practice; the numbers are Windows'
    // (winerror.h), written out so that the table builds everywhere.
    struct pair {
        std::uint32_t Windows;
        int Errno;
    };
    static constexpr pair table[] = {
        {2, ENOENT},          // ERROR_FILE_NOT_FOUND
        {3, ENOENT},          // ERROR_PATH_NOT_FOUND
        {4, EMFILE},          // ERROR_TOO_MANY_OPEN_FILES
        {5, EACCES},          // ERROR_ACCESS_DENIED
        {15, ENOENT},         // ERROR_INVALID_DRIVE
        {17, EXDEV},          // ERROR_NOT_SAME_DEVICE
        {19, EROFS},          // ERROR_WRITE_PROTECT
        {21, EIO},            // ERROR_NOT_READY
        {23, EIO},            // ERROR_CRC
        {29, EIO},            // ERROR_WRITE_FAULT
        {30, EIO},            // ERROR_READ_FAULT
        {31, EIO},            // ERROR_GEN_FAILURE
        {32, EBUSY},          // ERROR_SHARING_VIOLATION: open in another program
        {33, EAGAIN},         // ERROR_LOCK_VIOLATION
        {39, ENOSPC},         // ERROR_HANDLE_DISK_FULL
        {80, EEXIST},         // ERROR_FILE_EXISTS
        {112, ENOSPC},        // ERROR_DISK_FULL
        {183, EEXIST},        // ERROR_ALREADY_EXISTS
        {206, ENAMETOOLONG},  // ERROR_FILENAME_EXCED_RANGE
        {267, ENOTDIR},       // ERROR_DIRECTORY
        {1117, EIO},          // ERROR_IO_DEVICE
    };
    if (code == 0) return 0;
    for (const pair& p : table)
        if (p.Windows == code) return p.Errno;
    return EIO;
}

namespace {

// The words of the codes a save or a read meets, fixed here rather than
// taken from the C library, whose texts differ between platforms (and on
// Windows say little); other codes fall back to the library's text.
struct errnoWords {
    int Code;
    const char* Words;
};
const errnoWords knownErrors[] = {
    {EACCES, "permission denied"},
    {EPERM, "operation not permitted"},
    {EROFS, "read-only file system"},
    {ENOSPC, "no space left on device"},
#ifdef EDQUOT
    {EDQUOT, "disk quota exceeded"},
#endif
    {EIO, "input/output error"},
    {ENOENT, "no such file or directory"},
    {ENOTDIR, "not a directory"},
    {EISDIR, "is a directory"},
    {EEXIST, "file exists"},
    {EXDEV, "invalid cross-device link"},
    {EBUSY, "in use by another program"},
    {EMFILE, "too many open files"},
    {ENAMETOOLONG, "file name too long"},
    {EAGAIN, "resource temporarily unavailable"},
};

std::string_view kindWords(FileError e) {
    switch (e) {
    case FileError::None: return "no error";
    case FileError::NoPath: return "no file name";
    case FileError::CreateDir: return "the folder could not be created";
    case FileError::Open: return "the file could not be opened";
    case FileError::Write: return "writing failed";
    case FileError::Flush: return "flushing to the disk failed";
    case FileError::Rename: return "the file could not be replaced";
    case FileError::Read: return "reading failed";
    case FileError::TooLarge: return "the file is too large";
    case FileError::Lock: return "the lock could not be taken";
    }
    return "failed";
}

}  // namespace

std::string Reason(const FileResult& r) {
    if (r.Code == 0) return std::string(kindWords(r.Error));
    // A lock that stayed taken for the whole wait: another program holds it.
    if (r.Error == FileError::Lock && r.Code == EAGAIN) return "locked by another program";
    for (const errnoWords& w : knownErrors)
        if (w.Code == r.Code) return w.Words;
    std::string words = std::generic_category().message(r.Code);
    for (char& c : words)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (words.empty()) words = "error " + std::to_string(r.Code);
    return words;
}

std::string Reason(const LoadResult& r) {
    if (r.Status == LoadStatus::Unreadable && r.Code != 0) {
        return std::string(Describe(r.Status)) + ": " + Reason(FileResult{FileError::Read, r.Code});
    }
    return std::string(Describe(r.Status));
}

std::string_view Describe(LoadStatus s) {
    switch (s) {
    case LoadStatus::Missing: return "missing";
    case LoadStatus::Read: return "read";
    case LoadStatus::Unreadable: return "reading failed";
    case LoadStatus::TooLarge: return "larger than 1 MiB";
    case LoadStatus::NotJSON: return "not valid JSON";
    case LoadStatus::NotObject: return "not a JSON object";
    case LoadStatus::WrongType: return "a member of the wrong type";
    case LoadStatus::OutOfRange: return "a value out of range";
    }
    return "?";
}

LoadResult LoadStatusOf(const ReadResult& file) {
    switch (file.Error) {
    case FileError::None: return {LoadStatus::Read, 0};
    case FileError::NoPath: return {LoadStatus::Missing, 0};
    case FileError::TooLarge: return {LoadStatus::TooLarge, 0};
    case FileError::Open:
        // A missing directory on the way is as missing as the file.
        if (file.Code == ENOENT || file.Code == ENOTDIR) return {LoadStatus::Missing, file.Code};
        return {LoadStatus::Unreadable, file.Code};
    default: return {LoadStatus::Unreadable, file.Code};
    }
}

FileResult StartFile::BeforeSave(const fs::path& path, FileSystem& files, const Tell& tell) {
    if (!Loaded.Damaged() || KeptAside) return {};
    fs::path bad = path;
    bad += ".bad";
    // A rename keeps every byte, whatever state the file is in, and the
    // save's own directory flush that follows makes it last.
    const SysResult r = files.Replace(path, bad);
    if (!r.Ok() && r.Code != ENOENT) return {FileError::Rename, r.Code};
    KeptAside = true;
    if (r.Ok()) {
        Moves++;
        const std::string name = path.filename().string();
        const std::string line = name + " could not be read (" + Reason(Loaded) + "); kept as " + name + ".bad";
        if (tell) {
            tell(line);
        } else {
            std::fprintf(stderr, "quelbar: %s\n", line.c_str());
        }
    }
    return {};
}

FileLock::~FileLock() {
    if (held) (void)files->Close(h);
}

FileResult FileLock::Take(const fs::path& path) {
    if (held) return {};
    if (path.empty() || !path.has_filename()) return {FileError::NoPath, 0};
    fs::path lockPath = path;
    lockPath += ".lock";
    const SysResult r = files->Lock(lockPath);
    if (!r.Ok()) return {FileError::Lock, r.Code};
    h = r.N;
    held = true;
    return {};
}

}  // namespace files
