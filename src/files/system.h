#pragma once
// What the files module asks of the operating system beyond the calls of
// FileSystem: one file per system defines these (files_posix.cpp,
// files_windows.cpp), the build choosing which.
#include <filesystem>

namespace files {

// A lock held by another program is looked at again this often.
inline constexpr int LockPollMs = 10;

// This process's id, as the temporaries' names carry it.
int processID();

// Whether no process of that id runs any more, so that its temporaries are
// leftovers. False when that cannot be told.
bool processGone(int pid);

// Whether p is a directory; false when that cannot be told. (files.cpp)
bool isDir(const std::filesystem::path& p);

}  // namespace files
