#pragma once
// Where the program's files are: the ROM set looked for when none is named,
// the folder the settings and statistics live in, the project's demo set,
// and the text the user sees when the ROM set cannot be loaded. What
// differs between operating systems (the executable's folder, the home and
// configuration folders) is in one file per system, chosen by the build.
#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/assets.h"

namespace places {

// The archive names looked for in each search directory.
inline constexpr std::array<std::string_view, 1> CandidateNames{"quelbar.zip"};

// The places the search depends on; an empty path means "not known", and the
// entries that depend on it are left out.
struct SearchPlaces {
    std::filesystem::path WorkDir;  // absolute working directory
    std::filesystem::path ExeDir;   // directory of the running executable
    std::filesystem::path HomeDir;  // the user's home directory
};

// The real places of this process: the working directory, the executable's
// directory (/proc/self/exe, or the module file name on Windows) and HOME
// (USERPROFILE on Windows).
[[nodiscard]] SearchPlaces CurrentPlaces();

// The directories searched for archives, in order: ".", then (with the
// executable's directory D known) D, D/roms, D/../Resources and D/../../..,
// lexically cleaned, then the home directory.
[[nodiscard]] std::vector<std::filesystem::path> SearchDirs(const SearchPlaces& places = CurrentPlaces());

// Absolute UTF-8 paths of the existing candidate archives, in search order,
// each at most once. Never fails: a place that cannot be used is skipped.
[[nodiscard]] std::vector<std::string> FindROMs(const SearchPlaces& places = CurrentPlaces());

// UTF-8 text to a path and back. Every path the user names or sees is UTF-8
// here; on Windows a path made from a plain string would read it in the
// ANSI code page instead, and a folder named outside it would be lost.
[[nodiscard]] std::filesystem::path PathFromUTF8(std::string_view utf8);
[[nodiscard]] std::string UTF8FromPath(const std::filesystem::path& p);

// How the platform names the executable in the "not found" text.
enum class Platform : std::uint8_t { Windows, Other };
[[nodiscard]] Platform HostPlatform();

// Whether a file exists; false when that cannot be told.
[[nodiscard]] bool FileExists(const std::filesystem::path& p);

// The user's configuration directory joined with "quelbar" (AppData on
// Windows, XDG_CONFIG_HOME or ~/.config elsewhere); empty when the system
// does not say where that is (the files kept there are then off for the run).
[[nodiscard]] std::filesystem::path ConfigDir();

// dir joined with name; empty when dir is empty.
[[nodiscard]] std::filesystem::path ConfigFile(const std::filesystem::path& dir, std::string_view name);

// Where the project's demo set is, as the build knows it: the file the build
// made, and where installing this build puts it (under its prefix); and
// where installing puts the programs.
struct DemoPlaces {
    std::filesystem::path Built;
    std::filesystem::path Installed;
    std::filesystem::path Programs;
};
[[nodiscard]] DemoPlaces DemoPlacesOfBuild();

// The demo set's path (UTF-8) when one of those places holds it; empty when
// neither does. The installed program (exeDir the programs' place) names
// only the installed set, even where the build's is still there; any other,
// the build's own first. exists tells whether a file is there.
[[nodiscard]] std::string DemoSet(bool (*exists)(const std::filesystem::path&) = FileExists,
                                  const std::filesystem::path& exeDir = CurrentPlaces().ExeDir);

// The text of the ROM-problem window for a failed load of paths (the paths
// that were named or found; empty when there were none). When nothing was
// named or found it says where the search looked and offers the demo set,
// where exists finds one.
[[nodiscard]] std::string ROMProblem(const assets::SetLoad& result, std::span<const std::string> paths,
                                     Platform platform = HostPlatform(),
                                     bool (*exists)(const std::filesystem::path&) = FileExists,
                                     const std::filesystem::path& exeDir = CurrentPlaces().ExeDir);

}  // namespace places
