/*
 * Holds the option list a program declares and applies its arguments to the caller's variables.
 * Each declaration stores a callback that refers to such a variable, so the variables must outlive
 * the last Parse. Parse looks up each argument in turn, hands the option its values and stops at
 * the first error, by which time the options before it have already been written. Answer wraps
 * this for a program's entry and prints from the same list through Usage.
 */
#include "cli/parser.h"

#include <algorithm>
#include <utility>

#include "cabinet/cabinet.h"
#include "cabinet/settings.h"

namespace cli {

Parser::Parser(std::string_view prog, std::string_view syn, std::size_t col)
    : program(prog), synopsis(syn), column(col) {}

void Parser::Flag(std::string_view name, std::string_view alias, bool& on, std::string_view about) {
    // With a count of 0 and a taker that accepts, Parse has nothing to refuse, so the empty reason
    // is not printed.
    declared.push_back({std::string(name), std::string(alias), "", 0, "", [&on](std::span<const std::string>) {
                           on = true;
                           return true;
                       },
                       std::string(about)});
}

void Parser::File(std::string_view name, std::string& to, std::string_view about) {
    // v[0] exists because Parse calls a taker only with exactly count values, here one.
    Values(name, "FILE", 1, std::string(name) + " takes a file", [&to](std::span<const std::string> v) {
        to = v[0];
        return !to.empty();
    }, about);
}

void Parser::Folder(std::string_view name, std::string& to, std::string_view about) {
    Values(name, "DIR", 1, std::string(name) + " takes a folder", [&to](std::span<const std::string> v) {
        to = v[0];
        return !to.empty();
    }, about);
}

void Parser::Values(std::string_view name, std::string_view meta, std::size_t count, std::string why, Taker take,
                    std::string_view about) {
    declared.push_back({std::string(name), "", std::string(meta), count, std::move(why), std::move(take),
                        std::string(about)});
}

// Both must be the options' main names, since Parse compares them with name and not with alias.
void Parser::Apart(std::string_view a, std::string_view b) { exclusive.emplace_back(a, b); }

void Parser::Files(std::vector<std::string>& to) { filesOut = &to; }

void Parser::Footer(std::string_view text) { footerText = text; }

std::string Parser::Usage() const {
    std::string u = synopsis;
    const auto line = [&](std::string_view shown, std::string_view about) {
        // Widths are measured from here, the start of this line in u. With a column of 20, "--png
        // FILE" makes 12 characters with its indent and gets 8 blanks.
        const std::size_t at = u.size();
        u += "  ";
        u += shown;
        // A name too long for the column keeps two spaces before its help.
        u.append(std::max(column, u.size() - at + 2) - (u.size() - at), ' ');
        // The body runs at least once, so an option with an empty description still ends its line.
        for (std::size_t from = 0;;) {
            const std::size_t end = std::min(about.find('\n', from), about.size());
            u += about.substr(from, end - from);
            u += '\n';
            if (end >= about.size()) break;
            from = end + 1;
            u.append(column, ' ');
        }
    };
    for (const option& o : declared) line(o.meta.empty() ? o.name : o.name + " " + o.meta, o.about);
    line("--help", "this text (also -h)");
    line("--version", "the program's version");
    return u + footerText;
}

const Parser::option* Parser::find(std::string_view arg) const {
    for (const option& o : declared)
        if (arg == o.name || (!o.alias.empty() && arg == o.alias)) return &o;
    return nullptr;
}

ParseResult Parser::Parse(std::span<const std::string> args) {
    // Main names, even for an option given by its alias, so that "-classic" counts as "--classic"
    // in the exclusion test. The views point into declared, which must not grow during the loop.
    std::vector<std::string_view> given;  // the options taken so far
    for (std::size_t i = 0; i < args.size(); i++) {
        const std::string& a = args[i];
        // Only reached where an option or file may stand: an empty value after "--png" goes to the
        // taker, which refuses it.
        if (a.empty()) continue;
        if (a == "--help" || a == "-h") return {Action::Help, {}};
        if (a == "--version") return {Action::Version, {}};
        const option* o = find(a);
        if (!o) {
            // A mistyped option would otherwise start a run nobody asked for.
            if (IsOption(a)) return {Action::Bad, "unknown option '" + a + "'"};
            if (!filesOut) return {Action::Bad, "unexpected argument '" + a + "'"};
            filesOut->push_back(a);
            continue;
        }
        // The values are the next arguments, whatever they look like.
        if (args.size() - i - 1 < o->count || !o->take(args.subspan(i + 1, o->count))) return {Action::Bad, o->why};
        // Steps over the values, and i++ then over the name: for "--run-ahead 2 a.zip", i goes
        // from 0 to 1 and then 2, the file.
        i += o->count;
        for (const auto& [x, y] : exclusive) {
            // The partner of this option in the pair, or empty when the pair does not concern it.
            const std::string_view other = o->name == x ? y : o->name == y ? x : std::string_view();
            if (!other.empty() && std::find(given.begin(), given.end(), other) != given.end())
                return {Action::Bad, x + " and " + y + " do not go together"};
        }
        given.push_back(o->name);
    }
    return {};
}

std::optional<int> Parser::Answer(int argc, const char* const* argv) {
    std::vector<std::string> args;
    // A std::string cannot be built from a null pointer, so a null entry becomes an empty
    // argument, which Parse skips.
    for (int i = 1; i < argc; i++) args.emplace_back(argv[i] ? argv[i] : "");
    const ParseResult p = Parse(args);
    switch (p.What) {
    case Action::Help: return Help(Usage());
    case Action::Version: return Version(program);
    case Action::Bad: return Fail(program, p.Error, Usage());
    case Action::Run: break;
    }
    return std::nullopt;
}

// Leading zeros pass, so "0042" gives 42, while "000", "+5" and "4 " are refused.
bool Positive(std::string_view s, std::int64_t& v) {
    // Fifteen digits keep the value far from overflowing.
    if (s.empty() || s.size() > 15) return false;
    std::int64_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    if (n <= 0) return false;
    v = n;
    return true;
}

void CabinetOptions(Parser& p, cabinet::Options& opt, std::string_view aheadAbout) {
    p.Flag("--classic", "-classic", opt.Classic, "portrait view, statistics panels off (also -classic)");
    p.Flag("--plus", "-plus", opt.Plus, "landscape view with the statistics panels (also -plus)");
    p.Values("--run-ahead", "N", 1, "--run-ahead takes 0, 1, 2 or 3",
             [&opt](std::span<const std::string> v) {
                 // The size is tested first, so v[0][0] is read only from a text of one character.
                 // The limit follows MaxRunAhead but the message lists the values literally, so
                 // the two change together.
                 if (v[0].size() != 1 || v[0][0] < '0' || v[0][0] > '0' + cabinet::MaxRunAhead) return false;
                 opt.RunAhead = v[0][0] - '0';
                 return true;
             },
             aheadAbout);
    // Dropping a ZIP file onto the program passes its path.
    p.Files(opt.Paths);
}

}  // namespace cli
