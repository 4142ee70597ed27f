#pragma once
// Whole-file reading and writing for the cabinet's two small JSON files.
// A save replaces the file in one step: the bytes go to a temporary file in
// the same directory, which is flushed to the disk and then renamed over
// the old file, so a crash or a power loss during a save leaves either the
// old file or the new one, never a torn mixture.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace stats {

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
};

// errno (or the Windows error code) of the failing call, 0 when not known.
struct [[nodiscard]] FileResult {
    FileError Error = FileError::None;
    int Code = 0;
    bool Ok() const { return Error == FileError::None; }
};

// Creates dir and its missing parents with permission bits 0755 (less the
// process umask). An existing directory is fine; an existing file is not.
FileResult CreateDirs(const std::filesystem::path& dir);

// Replaces path with bytes, atomically, the file ending up with permission
// bits 0644 (less the umask). The directory must exist. On any failure the
// old file is left as it was and the temporary file is removed.
FileResult WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes);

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
ReadResult ReadFileLimited(const std::filesystem::path& path, std::size_t limit = MaxFileBytes);

}  // namespace stats
