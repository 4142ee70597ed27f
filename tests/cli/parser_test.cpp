// The command-line parser the cabinet's programs share: the rules every
// option follows, and the usage written from the declarations.
#include "cli/parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cabinet/cabinet.h"

namespace {

// A program with one option of each kind.
struct fixture {
    // The handlers declared in the constructor write to these members during Parse, so a test
    // reads its results here after the call. The starting values also matter: the table expects
    // them unchanged wherever a run sets nothing.
    bool On = false;
    std::string File, Dir;
    std::int64_t N = 0, K = 0;
    std::string KDir;
    std::vector<std::string> Files;
    cli::Parser P{"prog", "usage: prog [OPTIONS] FILE...\n", 14};

    // The lambdas below capture this, so a fixture has to stay where it was built for as long as
    // its parser is used; a copied one would still write to the first.
    fixture() {
        P.Flag("--on", "-on", On, "turns it on (also -on)");
        P.File("--file", File, "a file");
        P.Folder("--dir", Dir, "a folder");
        // The count 1 is how many arguments the option takes, handed to the lambda as v. When the
        // lambda returns false, the text before it becomes the error word for word, as with "--n
        // 0".
        P.Values("--n", "N", 1, "--n takes a whole number above 0",
                 [this](std::span<const std::string> v) { return cli::Positive(v[0], N); }, "a number");
        P.Values("--every", "K DIR", 2, "--every takes a number and a folder",
                 [this](std::span<const std::string> v) {
                     // Reading v[1] relies on the declared count of 2. The folder is stored before
                     // the number is judged, so "--every 0 out" is refused with KDir already
                     // "out".
                     KDir = v[1];
                     return cli::Positive(v[0], K) && !KDir.empty();
                 },
                 "two values");
        // Shares Dir with --dir, which is enough here because the option exists to clash with
        // --file.
        P.File("--other", Dir, "excludes --file");
        P.Apart("--file", "--other");
        P.Files(Files);
    }
};

TEST(Parser, Table) {
    // The fields after Error are the state expected once Parse returns, for refused command lines
    // too: what was handled before the stop stays set.
    struct testCase {
        const char* Name;
        std::vector<std::string> Args;
        cli::Action What;
        std::string Error;
        bool On;
        std::string File;
        std::int64_t N;
        std::vector<std::string> Files;
    };
    // Arguments are taken left to right and the first deciding one ends the run. In "--on --bogus
    // a", On is already true when --bogus fails, and "a" never reaches Files. The clash of --other
    // and --file is reported in the order given to Apart, not the order typed, and File already
    // holds "y" by then.
    const testCase cases[] = {
        {"nothing", {}, cli::Action::Run, "", false, "", 0, {}},
        {"a flag by its alias", {"-on"}, cli::Action::Run, "", true, "", 0, {}},
        {"files in order around options", {"a", "--on", "b"}, cli::Action::Run, "", true, "", 0, {"a", "b"}},
        {"an empty argument is skipped", {"", "a"}, cli::Action::Run, "", false, "", 0, {"a"}},
        {"a value that looks like an option", {"--file", "-odd name", "a"}, cli::Action::Run, "", false, "-odd name",
         0, {"a"}},
        {"a number", {"--n", "12"}, cli::Action::Run, "", false, "", 12, {}},
        {"help after a file", {"a", "--help"}, cli::Action::Help, "", false, "", 0, {"a"}},
        {"short help", {"-h"}, cli::Action::Help, "", false, "", 0, {}},
        {"version decides before a bad option", {"--version", "--bogus"}, cli::Action::Version, "", false, "", 0, {}},
        {"unknown option", {"--on", "--bogus", "a"}, cli::Action::Bad, "unknown option '--bogus'", true, "", 0, {}},
        {"a lone dash", {"-"}, cli::Action::Bad, "unknown option '-'", false, "", 0, {}},
        {"unknown option before help", {"--x", "--help"}, cli::Action::Bad, "unknown option '--x'", false, "", 0, {}},
        {"file missing", {"--file"}, cli::Action::Bad, "--file takes a file", false, "", 0, {}},
        {"file empty", {"--file", ""}, cli::Action::Bad, "--file takes a file", false, "", 0, {}},
        {"folder empty", {"--dir", ""}, cli::Action::Bad, "--dir takes a folder", false, "", 0, {}},
        {"number refused", {"--n", "0"}, cli::Action::Bad, "--n takes a whole number above 0", false, "", 0, {}},
        {"second of two values missing", {"--every", "3"}, cli::Action::Bad, "--every takes a number and a folder",
         false, "", 0, {}},
        {"options apart, either order", {"--other", "x", "--file", "y"}, cli::Action::Bad,
         "--file and --other do not go together", false, "y", 0, {}},
    };
    for (const testCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new fixture for each case, since Files would otherwise carry over into the next.
        fixture f;
        const cli::ParseResult r = f.P.Parse(c.Args);
        EXPECT_EQ(r.What, c.What);
        EXPECT_EQ(r.Error, c.Error);
        EXPECT_EQ(f.On, c.On);
        EXPECT_EQ(f.File, c.File);
        EXPECT_EQ(f.N, c.N);
        EXPECT_EQ(f.Files, c.Files);
    }
}

TEST(Parser, TwoValuesAreTakenTogether) {
    fixture f;
    // The option consumes "3" and "out" as its two values, so just "a" is left to count as a file.
    ASSERT_EQ(f.P.Parse(std::vector<std::string>{"--every", "3", "out", "a"}).What, cli::Action::Run);
    EXPECT_EQ(f.K, 3);
    EXPECT_EQ(f.KDir, "out");
    EXPECT_EQ(f.Files, std::vector<std::string>{"a"});
}

TEST(Parser, WithoutAPlaceForFilesAFileIsRefused) {
    // Files is not called on this parser, and that alone makes a plain argument an error.
    cli::Parser p("prog", "usage: prog\n", 14);
    const cli::ParseResult r = p.Parse(std::vector<std::string>{"a.zip"});
    EXPECT_EQ(r.What, cli::Action::Bad);
    EXPECT_EQ(r.Error, "unexpected argument 'a.zip'");
}

// Names shorter than the column are padded to it, longer ones keep two
// spaces; further lines of a help start at the column; --help and
// --version come last, then the footer.
TEST(Parser, UsageIsWrittenFromTheDeclarations) {
    bool on = false;
    std::string file;
    // With the column at 10, "  --on" is 6 wide and gets 4 blanks, while "  --a-long-name FILE" is
    // 20 wide and gets the two spaces. "  --help" is 8 wide, so its two spaces land exactly on the
    // column.
    cli::Parser p("prog", "usage: prog [--on] [--a-long-name FILE]\n", 10);
    p.Flag("--on", "", on, "first line\nsecond line");
    p.File("--a-long-name", file, "past the column");
    p.Footer("Footer.\n");
    EXPECT_EQ(p.Usage(),
              "usage: prog [--on] [--a-long-name FILE]\n"
              "  --on    first line\n"
              "          second line\n"
              "  --a-long-name FILE  past the column\n"
              "  --help  this text (also -h)\n"
              "  --version  the program's version\n"
              "Footer.\n");
}

TEST(Parser, Positive) {
    struct testCase {
        const char* Text;
        bool Ok;
        std::int64_t Value;
    };
    // The two longest numbers are neighbours and fix the limit at 15 digits, far below what 64
    // bits can hold. A sign or a trailing letter refuses the whole text, and the value is then
    // expected to be 0.
    constexpr testCase cases[] = {
        {"1", true, 1},         {"600", true, 600},    {"999999999999999", true, 999999999999999},
        {"0", false, 0},        {"", false, 0},        {"-1", false, 0},
        {"+5", false, 0},       {"12a", false, 0},     {"1000000000000000", false, 0},
    };
    for (const testCase& c : cases) {
        SCOPED_TRACE(c.Text);
        std::int64_t v = 0;
        EXPECT_EQ(cli::Positive(c.Text, v), c.Ok);
        EXPECT_EQ(v, c.Value);
    }
}

TEST(Parser, CabinetOptions) {
    cabinet::Options opt;
    cli::Parser p("prog", "usage: prog\n", 14);
    // Declares the options and the place for files in one call; opt is filled later, by Parse, so
    // it must still exist then.
    cli::CabinetOptions(p, opt, "ahead");
    ASSERT_EQ(p.Parse(std::vector<std::string>{"-plus", "a.zip", "--classic", "dir/b.zip"}).What, cli::Action::Run);
    EXPECT_TRUE(opt.Classic);
    EXPECT_TRUE(opt.Plus);
    EXPECT_EQ(opt.Paths, (std::vector<std::string>{"a.zip", "dir/b.zip"}));
}

}  // namespace
