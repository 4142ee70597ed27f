#pragma once
// The program's own files read and written whole: settings, statistics,
// save states, recordings, and the runner's long outputs written as they
// come. A save replaces the file in one step: the bytes go to a temporary
// file in the same directory, which is flushed to the disk and then renamed
// over the old file, so a crash or a power loss during a save leaves either
// the old file or the new one, never a torn mixture.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace files {

// The system calls the file layer is made of, so that tests can make any one
// of them fail as a disk or a full file system would. Each result is a value:
// Code is 0 on success, else the errno of the call (Windows' own error codes
// are turned into the nearest errno, see ErrnoFromWindows); N is the handle
// or the byte count. Interrupted calls are retried inside.
struct SysResult {
    std::int64_t N = 0;
    int Code = 0;
    bool Ok() const { return Code == 0; }
};

class FileSystem {
public:
    using Handle = std::int64_t;
    virtual SysResult OpenRead(const std::filesystem::path& p) = 0;               // N: the handle
    virtual SysResult CreateNew(const std::filesystem::path& p) = 0;              // EEXIST when p exists
    virtual SysResult Create(const std::filesystem::path& p) = 0;                 // made empty when p exists
    virtual SysResult Read(Handle h, char* buf, std::size_t n) = 0;                // N: bytes, 0 at the end
    // Reads at offset from the start. N: bytes, fewer near the end, 0 past it.
    virtual SysResult ReadAt(Handle h, std::int64_t offset, char* buf, std::size_t n) = 0;
    virtual SysResult Size(Handle h) = 0;                                          // N: the file's bytes
    virtual SysResult Write(Handle h, const char* buf, std::size_t n) = 0;         // N: bytes, may be fewer
    // Writes at offset from the start without moving the position the next
    // Write goes to. N: bytes, may be fewer.
    virtual SysResult WriteAt(Handle h, std::int64_t offset, const char* buf, std::size_t n) = 0;
    virtual SysResult Sync(Handle h) = 0;                                          // data to the disk
    virtual SysResult Close(Handle h) = 0;
    virtual SysResult Replace(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // Makes a rename in dir survive a power loss. Succeeds without doing
    // anything where the system cannot sync a directory.
    virtual SysResult SyncDir(const std::filesystem::path& dir) = 0;
    virtual SysResult Remove(const std::filesystem::path& p) = 0;
    // Opens p (created empty when missing) and takes an exclusive lock on
    // it, which every program locking p the same way respects; N is the
    // handle, and closing it releases the lock. Waits up to LockWaitMs for
    // another holder, then fails with EAGAIN. Where the file system cannot
    // lock at all the handle comes back without a lock.
    virtual SysResult Lock(const std::filesystem::path& p) = 0;

protected:
    ~FileSystem() = default;
};

// The machine's own file system; the default of every call below.
FileSystem& SystemFiles();

// How long a lock is waited for. Holders keep it for one save, a few
// milliseconds; a holder that keeps it longer has hung, and the save that
// waits is better failed and tried again later.
inline constexpr int LockWaitMs = 5000;

// The errno nearest to a Windows error code (GetLastError), so that one
// form of error code crosses the module; unknown codes give EIO. A plain
// table, the same on every platform.
int ErrnoFromWindows(std::uint32_t code);

// The characters that end a folder's name in a path the user gives: '/'
// everywhere, and '\\' too on Windows.
std::string_view PathSeparators();

// Whether out goes to a terminal (a console on Windows), where a line may
// be written over; false for a file, a pipe or no stream.
bool IsTerminal(std::FILE* out);

enum class FileError {
    None,
    NoPath,     // the path is empty
    CreateDir,  // a directory on the way could not be created
    Open,       // the file (or its temporary) could not be opened or created
    Write,
    Flush,      // the data could not be forced to the disk
    Rename,     // the temporary could not replace the file
    Read,
    TooLarge,   // larger than the caller's limit
    Lock,       // the lock beside the file could not be taken
};

// The errno of the failing call, 0 when not known.
struct [[nodiscard]] FileResult {
    FileError Error = FileError::None;
    int Code = 0;
    bool Ok() const { return Error == FileError::None; }
};

// Why a call failed, in a few lower-case words for a message or a toast:
// "permission denied", "no space left on device"; from the kind of failure
// when the system gave no code. The common codes read the same on every
// platform.
std::string Reason(const FileResult& r);

// Creates dir and its missing parents with permission bits 0755 (less the
// process umask). An existing directory is fine; an existing file is not.
FileResult CreateDirs(const std::filesystem::path& dir);

// Replaces path with bytes, atomically, the file ending up with permission
// bits 0644 (less the umask). The directory must exist. When the data cannot
// be written, flushed or renamed into place the old file is left as it was
// and the temporary file is removed. When only the directory's flush after
// the rename fails the new file is in place but may not survive a power
// loss: that is reported as Flush too, so that the caller saves again.
FileResult WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes,
                           FileSystem& files = SystemFiles());

// A file written piece by piece and put in place whole, for outputs too
// long to hold in memory (a run's sound). The pieces go to a temporary
// beside the target as they come, and Commit replaces the target with it as
// WriteFileAtomic does. Until then the target is untouched; the first
// failure removes the temporary at once and is kept, so that every later
// call, Commit too, reports it. A file neither committed nor aborted is
// aborted when it goes.
class AtomicFile {
public:
    AtomicFile() = default;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile() { Abort(); }

    // Starts the temporary for path, whose directory must exist.
    FileResult Open(const std::filesystem::path& path, FileSystem& files = SystemFiles());
    // Adds bytes at the end.
    FileResult Append(std::string_view bytes);
    // Writes over bytes already appended, offset counted from the start: a
    // header that can only be filled in at the end.
    FileResult WriteAt(std::int64_t offset, std::string_view bytes);
    // Bytes appended so far.
    std::int64_t Size() const { return size; }
    // Flushes the temporary to the disk and renames it over the target; a
    // failure of the directory's flush after that is Flush, as for
    // WriteFileAtomic (the new file is then in place). The file is closed
    // afterwards, whatever the result.
    FileResult Commit();
    // Drops the temporary; the target stays as it was. Does nothing when
    // nothing is open.
    void Abort();

private:
    FileResult fail(FileError e, int code);
    FileResult writeAll(std::int64_t at, std::string_view bytes, bool append);
    FileSystem* files = nullptr;
    std::filesystem::path path, tmp;
    FileSystem::Handle h = -1;
    bool open = false;        // the temporary exists and h is its handle
    FileResult failed;        // the first failure, kept
    std::int64_t size = 0;
};

// A file written as it comes, in place, for logs that must survive the
// program stopping half-way (a recording, the timing log): what was written
// before a crash stays readable. Writes are gathered in a buffer of a fixed
// size taken at Open, so that a tick's line costs no allocation and no
// system call. The first failure is kept and every later call, Close too,
// reports it.
class StreamFile {
public:
    StreamFile() = default;
    StreamFile(const StreamFile&) = delete;
    StreamFile& operator=(const StreamFile&) = delete;
    ~StreamFile() { (void)Close(); }

    // Creates path, or empties it when it is there.
    FileResult Open(const std::filesystem::path& path, FileSystem& files = SystemFiles());
    bool IsOpen() const { return open; }
    // Adds bytes at the end (to the buffer, written out when it is full).
    FileResult Append(std::string_view bytes);
    // Writes out what the buffer holds.
    FileResult Flush();
    // Writes out the rest and closes the file; nothing when it is not open.
    FileResult Close();

private:
    FileResult writeOut(const char* p, std::size_t n);
    static constexpr std::size_t bufferBytes = 64 * 1024;
    FileSystem* files = nullptr;
    FileSystem::Handle h = -1;
    bool open = false;
    FileResult failed;
    std::string buf;
};

// The settings and statistics files are a few hundred bytes; anything
// bigger is not one of ours and is not read into memory.
inline constexpr std::size_t MaxFileBytes = 1 << 20;

struct [[nodiscard]] ReadResult {
    FileError Error = FileError::None;
    int Code = 0;
    std::string Text;
    bool Ok() const { return Error == FileError::None; }
};

// Reads the whole file; a file of more than limit bytes is refused with
// TooLarge and nothing of it is returned.
ReadResult ReadFileLimited(const std::filesystem::path& path, std::size_t limit = MaxFileBytes,
                           FileSystem& files = SystemFiles());

// What reading one of the program's files at start found. Every status from
// Unreadable on means a file is there whose content the next save would
// destroy.
enum class LoadStatus {
    Missing,     // no such file: the defaults apply
    Read,        // read whole; unknown keys and out-of-range values included
    Unreadable,  // there, but reading it failed
    TooLarge,    // larger than MaxFileBytes
    NotJSON,
    NotObject,   // valid JSON, but not an object
    WrongType,   // a known member holds a value of another type
    OutOfRange,  // a known member holds a value the program has no meaning for
};

struct [[nodiscard]] LoadResult {
    LoadStatus Status = LoadStatus::Missing;
    int Code = 0;  // the error of a failed read
    bool Damaged() const { return Status >= LoadStatus::Unreadable; }
};

// Why a damaged file could not be read, as a few words for a message.
std::string_view Describe(LoadStatus s);
// The same with the reason of a failed read: "reading failed: permission denied".
std::string Reason(const LoadResult& r);

// The read result of a whole file as a load status: Missing, Read (the text
// still to be decoded), or the reason it cannot be.
LoadResult LoadStatusOf(const ReadResult& file);

// Where a line about one of the program's files goes: the caller's log. It
// is called on the thread that does the file's work.
using Tell = std::function<void(std::string_view)>;

// One of the program's files as found at start, for its saves. A file that
// was there but could not be read is moved aside to "<name>.bad" (replacing
// an older one) right before the first save writes over it, so that a save
// never destroys what the player had; once per run, unless a save that
// reads the file first finds it damaged again and records that here.
struct StartFile {
    LoadResult Loaded;
    bool KeptAside = false;  // the damaged file has been moved aside (or had gone)
    int Moves = 0;           // the times a damaged file was there and was moved

    // To call before every write over path. The first time after a damaged
    // load it moves the file aside and says so in one line to tell ("NAME
    // could not be read (WHY); kept as NAME.bad"; without tell, on standard
    // error). A failure comes back, and then the write must not happen.
    FileResult BeforeSave(const std::filesystem::path& path, FileSystem& files = SystemFiles(),
                          const Tell& tell = {});
};

// A file read piece by piece at any offset, never held whole: an archive
// whose directory is walked one record at a time. Closed when it goes.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(FileSystem& files = SystemFiles()) : files(&files) {}
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    ~ReadOnlyFile();

    // Opens path and learns its size; Open, Read or NoPath on failure.
    [[nodiscard]] FileResult Open(const std::filesystem::path& path);
    // The file's bytes when it was opened; 0 before.
    std::uint64_t Size() const { return size; }
    // Fills out with n bytes from offset; Read when they are not all there
    // (Code 0 when the file ends first) or the system fails.
    [[nodiscard]] FileResult ReadAt(std::uint64_t offset, char* out, std::size_t n);

private:
    FileSystem* files;
    FileSystem::Handle h = 0;
    bool open = false;
    std::uint64_t size = 0;
};

// An exclusive lock beside a file ("<path>.lock", left in place), held from
// a successful Take until the lock goes out of scope: programs that save
// the same file through it do so one at a time, so that each can read the
// file, add to it and replace it without losing what another added.
class FileLock {
public:
    explicit FileLock(FileSystem& files = SystemFiles()) : files(&files) {}
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    // Waits for the lock of path and takes it; fails as Lock with the
    // reason (EAGAIN when another program held it too long).
    [[nodiscard]] FileResult Take(const std::filesystem::path& path);

private:
    FileSystem* files;
    FileSystem::Handle h = 0;
    bool held = false;
};

}  // namespace files
