// Every program answers --help and --version on standard output with status
// 0, and an unknown option with the usage on standard error and status 2;
// the usage names every option the program takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "assets/assets.h"
#include "assets/zipfile.h"
#include "quelbar_version.h"
#include "support/file_bytes.h"
#include "support/process.h"

namespace {

struct program {
    const char* Name;
    const char* Path;
    const char* Options;  // every option, separated by spaces
};

constexpr program programs[] = {
#ifdef PROGRAM_QUELBAR
    {"quelbar", PROGRAM_QUELBAR, "--classic --plus --record --play --timing-log --help --version"},
#endif
#ifdef PROGRAM_QUELBAR_RUN
    {"quelbar-run", PROGRAM_QUELBAR_RUN,
     "--frames --input --png --png-every --wav --dump-ram --load-state --save-state --config-dir --classic --plus "
     "--draw --bench --help --version"},
#endif
#ifdef PROGRAM_ASM85
    {"asm85", PROGRAM_ASM85, "-o -l --base --size --fill --help --version"},
#endif
#ifdef PROGRAM_SOUNDWAV
    {"soundwav", PROGRAM_SOUNDWAV, "--help --version"},
#endif
#ifdef PROGRAM_CPM_RUN
    {"cpm-run", PROGRAM_CPM_RUN, "--8080 --help --version"},
#endif
#ifdef PROGRAM_TILEGEN
    {"tilegen", PROGRAM_TILEGEN, "tiles prom split --help --version"},
#endif
#ifdef PROGRAM_GOLDEN
    {"golden", PROGRAM_GOLDEN, "--update --help --version"},
#endif
#ifdef PROGRAM_ICONGEN
    {"icongen", PROGRAM_ICONGEN, "--help --version"},
#endif
};

enum class stream { Out, Err };

struct argCase {
    const char* Name;
    const char* Args;
    int Status;
    stream Says;           // where the answer goes; the other stream stays empty
    const char* First;     // its first line, after the program's name
    bool Usage;            // the answer holds the usage
};

constexpr argCase argCases[] = {
    {"help", "--help", 0, stream::Out, "", true},
    {"version", "--version", 0, stream::Out, " " QUELBAR_VERSION, false},
    {"unknown option", "--bogus", 2, stream::Err, ": unknown option '--bogus'", true},
    {"unknown option after a file", "x.zip -q", 2, stream::Err, ": unknown option '-q'", true},
};

std::string firstLine(const std::string& s) { return s.substr(0, s.find('\n')); }

TEST(CommandLine, HelpVersionAndUnknownOptions) {
    ASSERT_GT(std::size(programs), 0u) << "no program was built";
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("quelbar-cli-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    // No display and no sound device can be opened: a program that reached
    // for them would fail instead of answering.
    const std::string env = "DISPLAY= WAYLAND_DISPLAY= SDL_VIDEODRIVER=none SDL_AUDIODRIVER=none";
    for (const program& p : programs) {
        for (const argCase& c : argCases) {
            SCOPED_TRACE(std::string(p.Name) + ", " + c.Name);
            const testproc::result r = testproc::RunApart(dir, p.Path, c.Args, env);
            EXPECT_EQ(r.Status, c.Status) << r.Out << r.Err;
            const std::string& said = c.Says == stream::Out ? r.Out : r.Err;
            const std::string& quiet = c.Says == stream::Out ? r.Err : r.Out;
            EXPECT_EQ(quiet, "");
            const std::string first = c.Usage && c.Says == stream::Out ? "usage: " + std::string(p.Name)
                                                                        : p.Name + std::string(c.First);
            EXPECT_EQ(firstLine(said).substr(0, first.size()), first) << said;
            if (!c.Usage) {
                EXPECT_EQ(said, first + "\n");
                continue;
            }
            EXPECT_NE(said.find("usage: " + std::string(p.Name) + " "), std::string::npos) << said;
            std::istringstream options(p.Options);
            for (std::string o; options >> o;) EXPECT_NE(said.find(o), std::string::npos) << o << " not in\n" << said;
        }
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// Calls that cannot be carried out: a reason naming the program, the usage,
// and status 2, before any file is read.
TEST(CommandLine, BadCallsEndWithStatusTwo) {
    struct badCase {
        const char* Name;
        const char* Program;
        const char* Args;
        const char* Says;
    };
    constexpr badCase cases[] = {
        {"asm85 without a source", "asm85", "", "asm85: no source file"},
        {"asm85 with two sources", "asm85", "a.asm b.asm", "asm85: only one source file can be assembled"},
        {"asm85 -o without a file", "asm85", "a.asm -o", "asm85: -o needs a file"},
        {"asm85 fill above a byte", "asm85", "--fill 256 a.asm", "asm85: --fill takes a number from 0 to 255"},
        {"asm85 size past the address space", "asm85", "--size 9223372036854775807 a.asm",
         "asm85: --size takes a number from 0 to 65536"},
        {"asm85 base not a number", "asm85", "--base ten a.asm", "asm85: --base takes a number"},
        {"tilegen without a command", "tilegen", "", "tilegen: no command"},
        {"tilegen unknown command", "tilegen", "draw a b", "tilegen: unknown command"},
        {"tilegen split size not a number", "tilegen", "split a.bin big b", "tilegen: SIZE must be a number above 0"},
        {"soundwav with one file", "soundwav", "a.txt", "soundwav: needs a script and an output file"},
        {"cpm-run without a program", "cpm-run", "", "cpm-run: no program named"},
        {"cpm-run with two programs", "cpm-run", "a.com b.com", "cpm-run: only one program can be run"},
    };
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("quelbar-cli-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    for (const badCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto p = std::find_if(std::begin(programs), std::end(programs),
                                    [&](const program& q) { return std::string_view(q.Name) == c.Program; });
        if (p == std::end(programs)) continue;  // not built
        const testproc::result r = testproc::RunApart(dir, p->Path, c.Args);
        EXPECT_EQ(r.Status, 2) << r.Err;
        EXPECT_EQ(firstLine(r.Err).substr(0, std::string_view(c.Says).size()), c.Says) << r.Err;
        EXPECT_NE(r.Err.find("usage: " + std::string(c.Program)), std::string::npos) << r.Err;
        EXPECT_EQ(r.Out, "");
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

#if defined(PROGRAM_QUELBAR) && !defined(_WIN32)
// A set whose images are all there but one is short: the program says so on
// standard error before it shows the missing files. With no display it then
// ends with status 1 instead of opening the ROM-problem window. (Windows
// always has a display: the window check under Wine covers that program.)
TEST(CommandLine, QuelbarNamesShortImages) {
    testzip::TempDir dir;
    std::vector<testzip::Entry> set;
    for (const assets::ROMFile& f : assets::ROMFiles)
        set.push_back({std::string(f.Names[0]), testzip::Pattern(f.Names[0] == "ic47" ? 2000 : f.Size, 1)});
    std::string why;
    ASSERT_TRUE(testzip::Write(dir.Path() / "set.zip", set, &why)) << why;
    const testproc::result r = testproc::RunApart(dir.Path(), PROGRAM_QUELBAR, testproc::Quoted(dir.Path() / "set.zip"),
                                                  "DISPLAY= WAYLAND_DISPLAY= SDL_VIDEODRIVER=none SDL_AUDIODRIVER=none");
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("quelbar: ic47 in set.zip is 2000 bytes; 2048 needed\n"), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("but these files are missing:  ic47"), std::string::npos) << r.Err;  // logged on one line
}
#endif

// The options a text names, in order: each word that starts with "-" or
// "--" and a letter, after a space, a bracket, a bar or a parenthesis.
std::vector<std::string> optionsIn(std::string_view text) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size(); i++) {
        if (text[i] != '-' || (i > 0 && std::string_view(" [|(").find(text[i - 1]) == std::string_view::npos)) continue;
        std::size_t end = i + 1 < text.size() && text[i + 1] == '-' ? i + 2 : i + 1;
        if (end >= text.size() || text[end] < 'a' || text[end] > 'z') continue;
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-')) end++;
        out.emplace_back(text.substr(i, end - i));
        i = end;
    }
    return out;
}

// A usage as the programs print it: the synopsis, from "usage:" to the first
// line describing an option ("  --name ..."), and the options described.
struct usageText {
    std::set<std::string> Synopsis, Described;
};

usageText readUsage(const std::string& usage) {
    usageText u;
    bool synopsis = true;
    std::istringstream in(usage);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("  -", 0) == 0) {
            synopsis = false;
            if (const auto named = optionsIn(line); !named.empty()) u.Described.insert(named.front());
        } else if (synopsis) {
            const auto named = optionsIn(line);
            u.Synopsis.insert(named.begin(), named.end());
        }
    }
    return u;
}

// A manual page's source: the options of its SYNOPSIS, and those its
// OPTIONS section describes (the first option on each line after .TP).
struct manualText {
    std::set<std::string> Synopsis, Described;
};

manualText readManual(const std::string& source) {
    manualText m;
    std::string section;
    bool tagged = false;  // the line before was .TP
    std::istringstream in(source);
    for (std::string line; std::getline(in, line);) {
        // What troff shows: \- is a minus, \fB and the like change the font.
        std::string shown;
        for (std::size_t i = 0; i < line.size(); i++) {
            if (line.compare(i, 2, "\\-") == 0) {
                shown += '-';
                i++;
            } else if (line.compare(i, 2, "\\f") == 0) {
                i += 2;
            } else {
                shown += line[i];
            }
        }
        if (shown.rfind(".SH ", 0) == 0) {
            section = shown.substr(4);
            continue;
        }
        if (section == "SYNOPSIS") {
            const auto named = optionsIn(shown);
            m.Synopsis.insert(named.begin(), named.end());
        } else if (section == "OPTIONS" && tagged) {
            const auto named = optionsIn(shown);
            if (!named.empty()) m.Described.insert(named.front());
        }
        tagged = shown == ".TP";
    }
    return m;
}

std::string listed(const std::set<std::string>& s) {
    std::string out;
    for (const std::string& o : s) out += (out.empty() ? "" : " ") + o;
    return out.empty() ? "(none)" : out;
}

// What a has that b lacks.
std::set<std::string> without(const std::set<std::string>& a, const std::set<std::string>& b) {
    std::set<std::string> out;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
    return out;
}

// Every manual page against its program's usage: the usage is written from
// the options the program takes (for the cabinet's programs, from the very
// list the parser reads), so an option added to a program and not to its
// page, or left on the page after the program lost it, shows here.
TEST(CommandLine, ManualPagesListTheOptionsOfTheUsage) {
    namespace fs = std::filesystem;
    const fs::path pages = fs::path(QUELBAR_SOURCE_DIR) / "data" / "man";
    std::vector<fs::path> sources;
    for (const auto& e : fs::directory_iterator(pages))
        if (e.path().extension() == ".in") sources.push_back(e.path());
    std::sort(sources.begin(), sources.end());
    ASSERT_FALSE(sources.empty()) << "no manual page in " << pages;
    const fs::path dir = fs::temp_directory_path() / ("quelbar-cli-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    int checked = 0;
    for (const fs::path& source : sources) {
        const std::string name = source.stem().stem().string();  // quelbar-run.6.in: quelbar-run
        SCOPED_TRACE(name + "(6)");
        const auto p = std::find_if(std::begin(programs), std::end(programs),
                                    [&](const program& q) { return q.Name == name; });
        ASSERT_NE(p, std::end(programs)) << "a manual page for a program the tests do not know";
        const testproc::result r =
            testproc::RunApart(dir, p->Path, "--help", "DISPLAY= WAYLAND_DISPLAY= SDL_VIDEODRIVER=none SDL_AUDIODRIVER=none");
        ASSERT_EQ(r.Status, 0) << r.Err;
        const usageText u = readUsage(r.Out);
        ASSERT_FALSE(u.Described.empty()) << "no option described in\n" << r.Out;
        const manualText m = readManual(testfs::ReadBytes(source));
        std::set<std::string> synopsis = u.Synopsis;
        synopsis.insert({"--help", "--version"});  // the usage's synopsis is the run's alone
        struct side {
            const char* Name;
            const std::set<std::string>& Has;
        };
        const side sides[] = {
            {"the usage's synopsis", synopsis},
            {"the manual's SYNOPSIS", m.Synopsis},
            {"the manual's OPTIONS", m.Described},
        };
        for (const side& s : sides) {
            SCOPED_TRACE(s.Name);
            EXPECT_EQ(listed(without(u.Described, s.Has)), "(none)") << "options the program takes, missing";
            EXPECT_EQ(listed(without(s.Has, u.Described)), "(none)") << "options the program does not take";
        }
        checked++;
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    EXPECT_GT(checked, 0);
}

#ifdef PROGRAM_QUELBAR_RUN
// The runner has no window and no keys, and keeps no settings of its own:
// what --run-ahead does there is what it does to the files it writes.
TEST(CommandLine, TheRunnerSaysWhatRunAheadDoesToItsFiles) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("quelbar-cli-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    const testproc::result r = testproc::RunApart(dir, PROGRAM_QUELBAR_RUN, "--help");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    ASSERT_EQ(r.Status, 0);
    const std::size_t at = r.Out.find("\n  --run-ahead");
    ASSERT_NE(at, std::string::npos) << r.Out;
    const std::size_t end = r.Out.find("\n  -", at + 1);
    const std::string about = r.Out.substr(at, end - at);
    EXPECT_NE(about.find("--png"), std::string::npos) << about;
    for (const char* window : {"F7", "cycles", "settings.json"}) EXPECT_EQ(about.find(window), std::string::npos) << about;
}
#endif

}  // namespace
