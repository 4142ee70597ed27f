#pragma once
// What the places depend on that each operating system answers its own way;
// one file per system defines these (places_posix.cpp, places_windows.cpp).
// Each gives an empty path when the system cannot tell.
#include <filesystem>

namespace places {

// The folder of the running executable.
std::filesystem::path exeDir();

// The user's home folder.
std::filesystem::path homeDir();

// The folder every program keeps its configuration under, before the
// program's own name is added.
std::filesystem::path configBase();

}  // namespace places
