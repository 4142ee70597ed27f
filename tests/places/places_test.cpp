/*
 * Checks how the program finds its ROM archives and words its complaints when it can't use them.
 * Tables of cases feed known, unknown and oddly written folders to the search, whose order and
 * lack of repeats are compared exactly. The message tests mostly hand a load result built in
 * memory to ROMProblem, while existence predicates passed as function pointers decide which demo
 * sets appear to be there. Later tests use real files in a temporary folder: an incomplete archive
 * goes through Load and ROMProblem, and folders with non-ASCII names go through the search and
 * back.
 */
#include "places/places.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "assets/zipfile.h"
#include "support/file_bytes.h"

namespace {

namespace fs = std::filesystem;

// Gives the paths with forward slashes, so one list of expected text serves whatever separator the
// platform prefers.
std::vector<std::string> generic(const std::vector<fs::path>& paths) {
    std::vector<std::string> v;
    for (const fs::path& p : paths) v.push_back(p.generic_string());
    return v;
}

// SearchDirs works on the text of the paths: none of these folders has to exist. The working
// directory shows up as "." and not under its own name, and comes first even when nothing is
// known. An executable directory adds four entries: itself, its roms folder, Resources beside it,
// and the folder three levels up. For /a/b/c/d/e that last one is /a/b.
TEST(SearchDirs, OrderAndCleaning) {
    struct dirsCase {
        std::string Name;
        // Filled in the order working, executable, home directory; an empty string means the place
        // is not known.
        places::SearchPlaces Places;
        std::vector<std::string> Want;
    };
    const std::vector<dirsCase> cases = {
        {"all places known",
         {"/work", "/opt/quelbar/bin", "/home/u"},
         {".", "/opt/quelbar/bin", "/opt/quelbar/bin/roms", "/opt/quelbar/Resources", "/", "/home/u"}},
        {"steps above the root stay at the root",
         {"/work", "/bin", ""},
         {".", "/bin", "/bin/roms", "/Resources", "/"}},
        {"an uncleaned executable directory", {"/work", "/a/./b/../c", ""}, {".", "/a/c", "/a/c/roms", "/a/Resources", "/"}},
        {"deep executable directory", {"/w", "/a/b/c/d/e", ""}, {".", "/a/b/c/d/e", "/a/b/c/d/e/roms", "/a/b/c/d/Resources", "/a/b"}},
        {"no executable directory", {"/work", "", "/home/u"}, {".", "/home/u"}},
        {"nothing known", {"", "", ""}, {"."}},
    };
    for (const dirsCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(generic(places::SearchDirs(c.Places)), c.Want);
    }
}

// Archives lists where files are put, Want the order they must be found in, and the two differ on
// purpose in the "search order" case. There e/f/g is the executable directory, so three levels up
// is the case's own base folder, written ".". With x/a/b/c the same climb ends in x, which the
// working directory has already given, so the file is listed once.
TEST(FindROMs, SearchOrderWithoutRepeats) {
    testzip::TempDir tmp;
    const fs::path root = tmp.Path();
    // Folders relative to root; "-" stands for "not known".
    struct findCase {
        std::string Name;
        std::vector<std::string> Archives;  // where quelbar.zip exists
        std::string WorkDir, ExeDir, HomeDir;
        std::vector<std::string> Want;  // in order
    };
    const std::vector<findCase> cases = {
        {"working, executable and home directory the same", {"x"}, "x", "x", "x", {"x"}},
        {"the same file reached through ../../..", {"x"}, "x", "x/a/b/c", "-", {"x"}},
        {"search order", {"h", "e/f/g", "e/f/g/roms", "w", "e/f/Resources", "."}, "w", "e/f/g", "h",
         {"w", "e/f/g", "e/f/g/roms", "e/f/Resources", ".", "h"}},
        {"no working directory: \".\" is skipped", {"w", "e"}, "-", "e", "-", {"e"}},
        {"nothing anywhere", {}, "w", "e", "h", {}},
        {"a folder of that name counts", {}, "d", "-", "-", {"d"}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const findCase& c = cases[i];
        SCOPED_TRACE(c.Name);
        // A base folder for each case keeps the archives of one case out of the search of the
        // next.
        const fs::path base = root / ("case" + std::to_string(i));
        for (const std::string& a : c.Archives) {
            fs::create_directories(base / a);
            // Two bytes are no readable archive, yet the file must be listed: the search does not
            // depend on the contents.
            testfs::WriteBytes(base / a / "quelbar.zip", "PK");
        }
        // Made in every case, but only the last one searches d. FindROMs must list a folder of
        // this name, although FileExists accepts regular files only.
        fs::create_directories(base / "d" / "quelbar.zip");
        // "-" becomes an empty path, which SearchPlaces takes as not known; other names are placed
        // under this case's base folder.
        auto at = [&](const std::string& rel) { return rel == "-" ? fs::path() : (base / rel).lexically_normal(); };
        const places::SearchPlaces where{at(c.WorkDir), at(c.ExeDir), at(c.HomeDir)};
        std::vector<std::string> want;
        // The file name is joined on before normalising, so "." gives base/quelbar.zip, the same
        // spelling the search must return.
        for (const std::string& w : c.Want) want.push_back((base / w / "quelbar.zip").lexically_normal().string());
        EXPECT_EQ(places::FindROMs(where), want);
    }
}

// Builds the result of a load that lacks the given names, without touching a file.
assets::SetLoad missing(std::vector<std::string> names) {
    assets::SetLoad r;
    r.Error = assets::LoadError::Missing;
    // Must come before the move below, which leaves names with unspecified contents.
    r.Text = assets::MissingError(names);
    r.Missing = std::move(names);
    return r;
}

// Error stays Missing even when no name is missing and files are only damaged; ROMProblem has to
// tell the two apart by the lists.
assets::SetLoad damaged(std::vector<std::string> missingNames, std::vector<assets::DamagedEntry> bad) {
    assets::SetLoad r = missing(std::move(missingNames));
    r.Damaged = std::move(bad);
    // Replaces the text set by missing(), which knew nothing of the damaged files. It reads the
    // members because both parameters have been moved from.
    r.Text = assets::SetProblem(r.Missing, r.Damaged);
    return r;
}

// The error and the paths choose the form of the text: a Missing result with no paths means no set
// was found, one with paths lists the archives by file name without folder, and another error
// shows its own text. Missing names stand four to a row, so nine make rows of 4, 4 and 1. A full
// last row ends with a newline and a shorter one does not, yet a damaged section must follow after
// exactly one blank line in both cases.
TEST(RomProblem, Texts) {
    assets::SetLoad notFound;
    notFound.Error = assets::LoadError::NotFound;
    notFound.Text = "x.zip: No such file or directory";

    struct problemCase {
        std::string Name;
        assets::SetLoad Result;
        std::vector<std::string> Paths;
        places::Platform Platform;
        std::string Want;
    };
    const std::vector<problemCase> cases = {
        {"nothing named or found, Windows", missing({"ic45"}), {}, places::Platform::Windows,
         "ROM set not found.\n\nPut quelbar.zip next to\nquelbar.exe, or drag the zip\nonto the exe."},

        {"an archive error", notFound, {"/r/x.zip"}, places::Platform::Other,
         "Could not load the ROMs:\nx.zip: No such file or directory"},
        {"one missing name", missing({"ic45"}), {"/r/a.zip", "b.zip"}, places::Platform::Other,
         "Found:\n  a.zip\n  b.zip\n\nbut these files are missing:\n ic45"},
        {"four missing names end the line", missing({"ic23.3d", "ic24.4d", "ic45", "ic46"}), {"/r/a.zip"},
         places::Platform::Windows, "Found:\n  a.zip\n\nbut these files are missing:\n ic23.3d ic24.4d ic45 ic46\n"},
        {"nine missing names", missing({"a", "b", "c", "d", "e", "f", "g", "h", "i"}), {"a.zip"},
         places::Platform::Other, "Found:\n  a.zip\n\nbut these files are missing:\n a b c d\n e f g h\n i"},
        {"a damaged file is not called missing", damaged({}, {{"ic45", "/r/a.zip", "CRC mismatch"}}), {"/r/a.zip"},
         places::Platform::Other, "Found:\n  a.zip\n\nbut these files are damaged:\n ic45: damaged (CRC mismatch)"},
        {"damaged files after missing ones",
         damaged({"a", "b", "c", "d"}, {{"ic45", "a.zip", "CRC mismatch"}, {"ic46", "a.zip", "cannot be inflated"}}),
         {"a.zip"}, places::Platform::Windows,
         "Found:\n  a.zip\n\nbut these files are missing:\n a b c d\n\nand these files are damaged:\n"
         " ic45: damaged (CRC mismatch)\n ic46: damaged (cannot be inflated)"},
        {"damaged after a line of missing ones not ended",
         damaged({"a"}, {{"ic45", "a.zip", "encrypted"}}), {"a.zip"}, places::Platform::Other,
         "Found:\n  a.zip\n\nbut these files are missing:\n a\n\nand these files are damaged:\n ic45: damaged (encrypted)"},
    };
    for (const problemCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(places::ROMProblem(c.Result, c.Paths, c.Platform), c.Want);
    }
}

// These predicates replace the look at the disk, so the demo tests do not depend on what is built
// or installed on the machine. They compare whole paths: DemoSet has to ask for exactly the paths
// DemoPlacesOfBuild gives.
bool noDemo(const fs::path&) { return false; }
bool demoInstalled(const fs::path& p) { return p == places::DemoPlacesOfBuild().Installed; }
bool demoBuilt(const fs::path& p) { return p == places::DemoPlacesOfBuild().Built; }
bool demoBoth(const fs::path& p) { return demoInstalled(p) || demoBuilt(p); }

// The places come from the build: its own folder, and under its prefix.
TEST(DemoSet, ThePlacesTheBuildKnows) {
    const places::DemoPlaces demo = places::DemoPlacesOfBuild();
    EXPECT_EQ(demo.Built.filename(), "quelbar-demo.zip");
    EXPECT_EQ(demo.Built.parent_path().filename(), "demo");
    // Asks only for a root directory: on Windows a path such as /usr/share has one but is not
    // absolute, as it lacks a drive.
    EXPECT_TRUE(demo.Built.has_root_directory());
    EXPECT_TRUE(places::UTF8FromPath(demo.Installed).ends_with("/share/games/quelbar/quelbar-demo.zip"))
        << places::UTF8FromPath(demo.Installed);
    // No executable directory is given here, so the build's set is preferred and the installed one
    // is the fallback; an empty string means neither exists.
    EXPECT_EQ(places::DemoSet(noDemo), "");
    EXPECT_EQ(places::DemoSet(demoInstalled), places::UTF8FromPath(demo.Installed));
    EXPECT_EQ(places::DemoSet(demoBoth), places::UTF8FromPath(demo.Built)) << "the build's own first";
    EXPECT_TRUE(places::UTF8FromPath(demo.Programs).ends_with("/games")) << places::UTF8FromPath(demo.Programs);
}

// The installed program names the installed demo, even while the build
// folder is still there; the build's own program, wherever it runs from
// (the window check runs a copy), names the build's first.
TEST(DemoSet, TheInstalledProgramNamesTheInstalledSet) {
    const places::DemoPlaces demo = places::DemoPlacesOfBuild();
    const std::string built = places::UTF8FromPath(demo.Built);
    const std::string installed = places::UTF8FromPath(demo.Installed);
    struct exeCase {
        const char* Name;
        fs::path ExeDir;
        bool (*Exists)(const fs::path&);
        std::string Want;
    };
    // The executable directory must equal Programs once both are cleaned: a trailing separator or
    // a detour through ".." still matches, a folder below it does not. On a match only the
    // installed set counts, so with just the build's present the answer is empty and not the
    // build's path.
    const exeCase cases[] = {
        {"installed, both there", demo.Programs, demoBoth, installed},
        {"installed, its folder named with a trailing separator", demo.Programs / "", demoBoth, installed},
        {"installed, its folder named roundabout", demo.Programs / ".." / demo.Programs.filename(), demoBoth,
         installed},
        {"installed, only the build's there", demo.Programs, demoBuilt, ""},
        {"the build's folder", demo.Built.parent_path().parent_path(), demoBoth, built},
        {"a copy elsewhere", "/tmp/somewhere/bin", demoBoth, built},
        {"a folder below the installed one", demo.Programs / "quelbar", demoBoth, built},
        {"unknown", fs::path(), demoBoth, built},
    };
    for (const exeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(places::DemoSet(c.Exists, c.ExeDir), c.Want);
    }
    // The executable directory must reach the choice of demo set through ROMProblem too: both sets
    // exist here, and the message has to name the installed one.
    EXPECT_EQ(places::ROMProblem(missing({"ic45"}), {}, places::Platform::Other, demoBoth, demo.Programs)
                  .ends_with("To play the demo: quelbar " + installed),
              true);
#ifdef DEMO_OUT
    // This build made it.
    EXPECT_EQ(places::PathFromUTF8(places::DemoSet()), fs::path(DEMO_OUT) / "quelbar-demo.zip");
#endif
}

// Away from Windows there is nothing to drop a file onto: the text says
// where the program looked, how to name an archive and, where the build or
// the package put it, how to start the demo set.
TEST(RomProblem, NotFoundAwayFromWindows) {
    // The part common to the cases away from Windows; a demo line is appended only where a
    // predicate reports a set.
    const std::string looked =
        "ROM set not found.\n\nLooked for quelbar.zip in the working directory, the program's folder and its roms "
        "folder, and the home directory.\n\nName the archive on the command line:\n  quelbar path/to/quelbar.zip";
    const std::string built = places::UTF8FromPath(places::DemoPlacesOfBuild().Built);
    const std::string installed = places::UTF8FromPath(places::DemoPlacesOfBuild().Installed);
    struct notFoundCase {
        const char* Name;
        places::Platform Platform;
        bool (*Exists)(const fs::path&);
        std::string Want;
    };
    const notFoundCase cases[] = {
        {"no demo set anywhere", places::Platform::Other, noDemo, looked},
        {"the demo set installed", places::Platform::Other, demoInstalled,
         looked + "\n\nTo play the demo: quelbar " + installed},
        {"the demo set built", places::Platform::Other, demoBuilt, looked + "\n\nTo play the demo: quelbar " + built},
        {"both: the build's own", places::Platform::Other, demoBoth, looked + "\n\nTo play the demo: quelbar " + built},
        {"Windows never offers it", places::Platform::Windows, demoBoth,
         "ROM set not found.\n\nPut quelbar.zip next to\nquelbar.exe, or drag the zip\nonto the exe."},
    };
    for (const notFoundCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string text = places::ROMProblem(missing({"ic45"}), {}, c.Platform, c.Exists);
        EXPECT_EQ(text, c.Want);
        if (c.Platform != places::Platform::Windows) {
            // A search for substrings, so even the word "executable" in the message would fail
            // here.
            EXPECT_EQ(text.find("exe"), std::string::npos);
            EXPECT_EQ(text.find("drag"), std::string::npos);
        }
    }
    // A set that was found but is incomplete is not the moment for the demo.
    const std::vector<std::string> found{"/r/a.zip"};
    // Both demo sets exist, so it is the non-empty list of found archives alone that keeps the
    // offer out.
    EXPECT_EQ(places::ROMProblem(missing({"ic45"}), found, places::Platform::Other, demoBoth).find("demo"),
              std::string::npos);
}

TEST(FileExists, OnlyRegularFiles) {
    testzip::TempDir tmp;
    testfs::WriteBytes(tmp.Path() / "f.zip", "PK");
    EXPECT_TRUE(places::FileExists(tmp.Path() / "f.zip"));
    EXPECT_FALSE(places::FileExists(tmp.Path() / "gone.zip"));
    EXPECT_FALSE(places::FileExists(tmp.Path()));
}

// The texts the user sees for real loads.
TEST(RomProblem, FromLoad) {
    testzip::TempDir tmp;
    std::vector<testzip::Entry> program;
    // Eight files of the set, under their real names. The six that are absent must come out as a
    // row of four and a row of two.
    for (std::string_view n : {"ic45", "ic46", "ic47", "ic48", "h5ic49.5a", "h6ic50.6a", "h7ic51.7a", "h8ic52.8a"}) {
        program.push_back({std::string(n), testzip::Pattern(2048, 1)});
    }
    const fs::path zip = tmp.Path() / "program.zip";
    std::string why;
    ASSERT_TRUE(testzip::Write(zip, program, &why)) << why;

    struct fromLoadCase {
        std::string Name;
        std::vector<std::string> Paths;
        std::string Want;
    };
    // In the second case one unreadable path decides the whole message: the files missing from
    // program.zip are not mentioned, and gone.zip is named without its folder.
    const std::vector<fromLoadCase> cases = {
        {"only the eight program files", {zip.string()},
         "Found:\n  program.zip\n\nbut these files are missing:\n"
         " b1ic39.3b b2ic40.4b ic23.3d ic24.4d\n mmi6301.ic40 mmi6301.ic41"},
        {"a named path that does not exist", {zip.string(), (tmp.Path() / "gone.zip").string()},
         "Could not load the ROMs:\ngone.zip: No such file or directory"},
    };
    for (const fromLoadCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Load and ROMProblem get the same paths, since the message takes the names under "Found:"
        // from them.
        const assets::SetLoad r = assets::Load(c.Paths);
        EXPECT_EQ(places::ROMProblem(r, c.Paths, places::Platform::Other), c.Want);
    }
}

}  // namespace

namespace {

// Paths pass through the program as UTF-8 text: named on the command line,
// found by the search, shown in messages. Folders named outside the ANSI
// code page (and the one of a user named Zoë, inside it) must come back as
// the same folders.
TEST(UTF8Paths, FoldersWithAnyNameRoundTrip) {
    testzip::TempDir tmp;
    struct tc {
        const char* Name;
        const char* Folder;  // UTF-8
    };
    // The bytes are escaped so that the encoding of the source does not matter. A hex escape runs
    // on through every hex digit after it: \x84 may stand before the r of "rger", but a letter
    // from a to f there would be swallowed.
    constexpr tc cases[] = {
        {"a user named Zoë", "Zo\xC3\xAB"},
        {"Spiele/Ärger", "Spiele/\xC3\x84rger"},
        {"outside every European code page", "\xE6\x97\xA5\xE6\x9C\xAC \xCE\xB1"},
        {"beyond 16 bits", "\xF0\x9F\x8E\xAE"},
    };
    for (const tc& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string text = places::UTF8FromPath(tmp.Path()) + "/" + c.Folder;
        // Building fs::path straight from the text would, on Windows, read the bytes in the ANSI
        // code page and create a differently named folder.
        const fs::path dir = places::PathFromUTF8(text);
        ASSERT_TRUE(fs::create_directories(dir));
        testfs::WriteBytes(dir / "quelbar.zip", "PK");
        EXPECT_EQ(places::PathFromUTF8(places::UTF8FromPath(dir)), dir);
        // Only the working directory is given, so the one archive must be found exactly once.
        const std::vector<std::string> found = places::FindROMs({dir, {}, {}});
        ASSERT_EQ(found.size(), 1u);
        // The returned text must lead back to the file on disk, not merely look right.
        EXPECT_TRUE(fs::is_regular_file(places::PathFromUTF8(found[0])));
        // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is kept;
        // "Spiele/Ärger" gives "Ärger".
        const std::string last = std::string(c.Folder).substr(std::string(c.Folder).rfind('/') + 1);
        // Only the last folder and the file name are compared, joined by a backslash if the result
        // contains one, so the check holds for either separator.
        EXPECT_NE(found[0].find(last + (found[0].find('\\') != std::string::npos ? "\\" : "/") + "quelbar.zip"),
                  std::string::npos)
            << found[0];
    }
}

}  // namespace
