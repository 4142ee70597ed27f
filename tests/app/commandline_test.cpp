// The program's command line as both platforms' programs read it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/program.h"

namespace {

// Feeds each argument list to a fresh parser and compares the action, the exact error text and
// what ended up in the options. Arguments before the deciding one keep their effect: "--classic"
// still counts when "--fullscreen" is refused, while the "a.zip" after it is not taken as a path.
TEST(CommandLine, Table) {
    // The rows are filled in by position, so a new field or another order means changing each of
    // them.
    struct testCase {
        const char* Name;
        std::vector<std::string> Args;
        cli::Action What;
        bool Classic, Plus;
        std::vector<std::string> Paths;
        std::string Record, Play, TimingLog;
        std::string Error;
    };
    // The rows also fix that "--version" ends the parsing before "--bogus" can be refused, that a
    // file option takes the next argument even when it starts with a dash, and that a clash of
    // "--record" and "--play" is reported with both names already stored.
    const testCase cases[] = {
        {"nothing", {}, cli::Action::Run, false, false, {}, "", "", "", ""},
        {"both views either order", {"-plus", "--classic"}, cli::Action::Run, true, true, {}, "", "", "", ""},
        {"single and double dash", {"--plus", "-classic"}, cli::Action::Run, true, true, {}, "", "", "", ""},
        {"empty argument ignored", {"", "a.zip"}, cli::Action::Run, false, false, {"a.zip"}, "", "", "", ""},
        {"archives in order", {"a.zip", "-plus", "dir/b.zip"}, cli::Action::Run, false, true, {"a.zip", "dir/b.zip"},
         "", "", "", ""},
        {"nonexistent file is still a path", {"nope"}, cli::Action::Run, false, false, {"nope"}, "", "", "", ""},
        {"help", {"a.zip", "--help"}, cli::Action::Help, false, false, {"a.zip"}, "", "", "", ""},
        {"short help", {"-h"}, cli::Action::Help, false, false, {}, "", "", "", ""},
        {"version", {"--version", "--bogus"}, cli::Action::Version, false, false, {}, "", "", "", ""},
        {"unknown option", {"--classic", "--fullscreen", "a.zip"}, cli::Action::Bad, true, false, {}, "", "", "",
         "unknown option '--fullscreen'"},
        {"single-dash unknown option", {"-x"}, cli::Action::Bad, false, false, {}, "", "", "", "unknown option '-x'"},
        {"record takes the next argument", {"--record", "-odd name.txt", "a.zip"}, cli::Action::Run, false, false,
         {"a.zip"}, "-odd name.txt", "", "", ""},
        {"play and a timing log", {"--play", "a.txt", "--timing-log", "t.txt"}, cli::Action::Run, false, false, {}, "",
         "a.txt", "t.txt", ""},
        {"record without a file", {"--record"}, cli::Action::Bad, false, false, {}, "", "", "",
         "--record takes a file"},
        {"play with an empty file", {"--play", ""}, cli::Action::Bad, false, false, {}, "", "", "",
         "--play takes a file"},
        {"timing log without a file", {"--timing-log"}, cli::Action::Bad, false, false, {}, "", "", "",
         "--timing-log takes a file"},
        {"record and play", {"--play", "a.txt", "--record", "b.txt"}, cli::Action::Bad, false, false, {}, "b.txt",
         "a.txt", "", "--record and --play do not go together"},
    };
    for (const testCase& c : cases) {
        // A failed EXPECT does not stop the loop; the trace tells which row it belongs to.
        SCOPED_TRACE(c.Name);
        // New for each row, so that no option carries over from the row before.
        cabinet::Options opt;
        app::Pacing pacing = app::Pacing::Auto;
        cli::Parser p = app::CommandLine(opt, pacing);
        const cli::ParseResult r = p.Parse(c.Args);
        EXPECT_EQ(r.What, c.What);
        EXPECT_EQ(r.Error, c.Error);
        EXPECT_EQ(opt.Classic, c.Classic);
        EXPECT_EQ(opt.Plus, c.Plus);
        EXPECT_EQ(opt.Paths, c.Paths);
        EXPECT_EQ(opt.Record, c.Record);
        EXPECT_EQ(opt.Play, c.Play);
        EXPECT_EQ(opt.TimingLog, c.TimingLog);
    }
}

// The pacing goes into a variable of its own beside the options, so it is checked apart from the
// table above.
TEST(CommandLine, Pacing) {
    struct testCase {
        const char* Name;
        std::vector<std::string> Args;
        app::Pacing Want;
        std::string Error;
    };
    // A missing value and an unknown one give the same message, and both leave the pacing as it
    // was. When the option is repeated, the later value replaces the earlier.
    const testCase cases[] = {
        {"not given: chosen by the display", {}, app::Pacing::Auto, ""},
        {"refresh", {"--pacing", "refresh"}, app::Pacing::Refresh, ""},
        {"clock", {"--pacing", "clock", "a.zip"}, app::Pacing::Clock, ""},
        {"the last one given", {"--pacing", "clock", "--pacing", "refresh"}, app::Pacing::Refresh, ""},
        {"something else", {"--pacing", "vsync"}, app::Pacing::Auto, "--pacing takes refresh or clock"},
        {"nothing after it", {"--pacing"}, app::Pacing::Auto, "--pacing takes refresh or clock"},
    };
    for (const testCase& c : cases) {
        SCOPED_TRACE(c.Name);
        cabinet::Options opt;
        // Starts at Auto, the value expected wherever the arguments set no pacing.
        app::Pacing pacing = app::Pacing::Auto;
        cli::Parser p = app::CommandLine(opt, pacing);
        const cli::ParseResult r = p.Parse(c.Args);
        EXPECT_EQ(r.Error, c.Error);
        EXPECT_EQ(pacing, c.Want);
    }
}

}  // namespace
