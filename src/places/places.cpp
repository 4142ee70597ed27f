#include "places/places.h"

#include <algorithm>
#include <initializer_list>
#include <system_error>

#include "places/system.h"

namespace places {
namespace {

namespace fs = std::filesystem;

// Joins and cleans as text: ".." steps are resolved without asking the file
// system, and no trailing separator is left behind ("/a/b/c/.." is "/a/b").
fs::path join(const fs::path& dir, std::initializer_list<fs::path> elems) {
    fs::path p = dir;
    for (const fs::path& e : elems) p /= e;
    p = p.lexically_normal();
    if (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
    return p;
}

}  // namespace

fs::path PathFromUTF8(std::string_view utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string UTF8FromPath(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

SearchPlaces CurrentPlaces() {
    SearchPlaces p;
    std::error_code ec;
    p.WorkDir = fs::current_path(ec);
    if (ec) p.WorkDir.clear();
    p.ExeDir = exeDir();
    p.HomeDir = homeDir();
    return p;
}

std::vector<fs::path> SearchDirs(const SearchPlaces& places) {
    std::vector<fs::path> dirs{"."};
    if (!places.ExeDir.empty()) {
        const fs::path& d = places.ExeDir;
        dirs.push_back(join(d, {}));
        dirs.push_back(join(d, {"roms"}));
        dirs.push_back(join(d, {"..", "Resources"}));
        dirs.push_back(join(d, {"..", "..", ".."}));
    }
    if (!places.HomeDir.empty()) dirs.push_back(places.HomeDir);
    return dirs;
}

std::vector<std::string> FindROMs(const SearchPlaces& places) {
    std::vector<std::string> found;
    std::vector<fs::path> taken;
    for (const fs::path& dir : SearchDirs(places)) {
        for (std::string_view name : CandidateNames) {
            fs::path p = join(dir, {fs::path(name)});
            if (!p.is_absolute()) {
                if (places.WorkDir.empty()) continue;  // cannot be made absolute: unusable
                p = join(places.WorkDir, {p});
            }
            if (std::find(taken.begin(), taken.end(), p) != taken.end()) continue;
            std::error_code ec;
            if (!fs::exists(p, ec)) continue;
            taken.push_back(p);
            found.push_back(UTF8FromPath(p));
        }
    }
    return found;
}

bool FileExists(const std::filesystem::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

fs::path ConfigDir() {
    const fs::path base = configBase();
    if (base.empty()) return {};
    return (base / "quelbar").lexically_normal();
}

fs::path ConfigFile(const fs::path& dir, std::string_view name) {
    if (dir.empty()) return {};
    return (dir / fs::path(name)).lexically_normal();
}

DemoPlaces DemoPlacesOfBuild() {
    // Both come from the build, which knows its own folder and the prefix
    // it installs to.
    return {PathFromUTF8(QUELBAR_DEMO_BUILT), PathFromUTF8(QUELBAR_DEMO_INSTALLED),
            PathFromUTF8(QUELBAR_PROGRAMS_INSTALLED)};
}

namespace {

// Whether two folders are one, lexically ("/usr/games/" is "/usr/games").
bool sameFolder(const fs::path& a, const fs::path& b) {
    if (a.empty() || b.empty()) return false;
    const auto clean = [](const fs::path& p) {
        fs::path n = p.lexically_normal();
        return n.has_filename() ? n : n.parent_path();
    };
    return clean(a) == clean(b);
}

}  // namespace

std::string DemoSet(bool (*exists)(const std::filesystem::path&), const std::filesystem::path& exeDir) {
    const DemoPlaces places = DemoPlacesOfBuild();
    // An installed program must not send the player into a build folder
    // that happens to be there still.
    const fs::path built = sameFolder(exeDir, places.Programs) ? fs::path() : places.Built;
    for (const fs::path& p : {built, places.Installed}) {
        if (!p.empty() && exists(p)) return UTF8FromPath(p);
    }
    return {};
}

std::string ROMProblem(const assets::SetLoad& result, std::span<const std::string> paths, Platform platform,
                       bool (*exists)(const std::filesystem::path&), const std::filesystem::path& exeDir) {
    if (paths.empty() && platform == Platform::Windows) {
        return "ROM set not found.\n\nPut quelbar.zip next to\nquelbar.exe, or drag the zip\nonto the exe.";
    }
    if (paths.empty()) {
        // Started from a menu or a terminal, there is no file to drop onto:
        // say where the search went and how to name an archive.
        std::string text =
            "ROM set not found.\n\nLooked for quelbar.zip in the working directory, the program's folder and its "
            "roms folder, and the home directory.\n\nName the archive on the command line:\n  quelbar "
            "path/to/quelbar.zip";
        if (const std::string demo = DemoSet(exists, exeDir); !demo.empty()) {
            text += "\n\nTo play the demo: quelbar ";
            text += demo;
        }
        return text;
    }
    if (result.Error != assets::LoadError::Missing) return "Could not load the ROMs:\n" + result.Text;

    std::string text = "Found:\n";
    for (const std::string& p : paths) {
        text += "  ";
        text += assets::BaseName(p);
        text += '\n';
    }
    if (!result.Missing.empty()) {
        text += "\nbut these files are missing:\n";
        for (std::size_t i = 0; i < result.Missing.size(); ++i) {
            text += ' ';
            text += result.Missing[i];
            if (i % 4 == 3) text += '\n';  // four names to a line
        }
    }
    if (!result.Damaged.empty()) {
        // The file is there: the player needs a good copy of it, not its name.
        if (!text.ends_with('\n')) text += '\n';
        text += result.Missing.empty() ? "\nbut these files are damaged:\n" : "\nand these files are damaged:\n";
        for (const assets::DamagedEntry& d : result.Damaged) {
            text += ' ';
            text += assets::DamagedText(d);
            text += '\n';
        }
        text.pop_back();
    }
    return text;
}

}  // namespace places
