#pragma once
// The command line of the cabinet's programs (quelbar on either platform and
// quelbar-run), declared once and parsed by one set of rules: each program
// lists its options with their help, the parser reads the arguments in order
// and writes the usage from the same list, so that an option cannot be taken
// without being described or described without being taken. The answers to
// --help, --version and a bad call are those of cli.h.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"

namespace cabinet {
struct Options;
}

namespace cli {

// What a command line asks the program to do.
enum class Action : std::uint8_t {
    Run,      // go on with what the options set
    Help,     // print the usage on standard output, status 0
    Version,  // print the program's name and version, status 0
    Bad,      // print Error and the usage on standard error, status BadUsage
};

struct [[nodiscard]] ParseResult {
    Action What = Action::Run;
    std::string Error;  // for Bad: what was wrong, e.g. "unknown option '--x'"
};

// Takes an option's values (as many as it declared); false refuses them.
using Taker = std::function<bool(std::span<const std::string> given)>;

class Parser {
public:
    // synopsis: the usage's first lines ("usage: PROGRAM ...\n"); column:
    // where the descriptions of the options begin in the usage. Each
    // option's description is its about text, a '\n' in it starting a
    // further line at the column.
    Parser(std::string_view program, std::string_view synopsis, std::size_t column);

    // A switch without a value; alias is another spelling of it, or empty.
    void Flag(std::string_view name, std::string_view alias, bool& on, std::string_view about);
    // An option naming a file ("--png FILE") or a folder ("--config-dir
    // DIR"); a missing or empty name is refused with "--png takes a file".
    void File(std::string_view name, std::string& to, std::string_view about);
    void Folder(std::string_view name, std::string& to, std::string_view about);
    // An option taking count values, shown as meta in the usage: why is the
    // reason given when they are missing or take refuses them.
    void Values(std::string_view name, std::string_view meta, std::size_t count, std::string why, Taker take,
                std::string_view about);
    // Two options that exclude each other: the second one given is refused
    // with "A and B do not go together".
    void Apart(std::string_view a, std::string_view b);
    // Where the arguments that are not options go, in order.
    void Files(std::vector<std::string>& to);
    // Text after the options in the usage.
    void Footer(std::string_view text);

    // The synopsis, every option with its help (the standard --help and
    // --version last), and the footer.
    [[nodiscard]] std::string Usage() const;
    // Reads the arguments (without the program's name) in order; the first
    // --help, --version or error decides. An empty argument is skipped: it is
    // what a launcher passes for a file it does not have.
    ParseResult Parse(std::span<const std::string> args);
    // Parses argv (argv[0] skipped) and prints the answer to --help,
    // --version or a bad call: the status to end with, or nullopt to run.
    std::optional<int> Answer(int argc, const char* const* argv);

private:
    struct option {
        std::string name, alias, meta;
        std::size_t count = 0;  // values after the name
        std::string why;        // the reason when they are missing or refused
        Taker take;
        std::string about;      // lines, split at '\n'
    };
    const option* find(std::string_view arg) const;

    std::string program, synopsis, footerText;
    std::size_t column;
    std::vector<option> declared;
    std::vector<std::pair<std::string, std::string>> exclusive;
    std::vector<std::string>* filesOut = nullptr;
};

// A whole number above 0 (digits only); false leaves v as it was.
[[nodiscard]] bool Positive(std::string_view s, std::int64_t& v);

// What every program of the cabinet takes: --classic, --plus, --run-ahead
// and the ROM archives as the arguments that are not options. Run-ahead
// shows in a window and in the runner's files, so each program tells what
// it does there in its own words: aheadAbout, lines split at '\n'.
void CabinetOptions(Parser& p, cabinet::Options& opt, std::string_view aheadAbout);

}  // namespace cli
