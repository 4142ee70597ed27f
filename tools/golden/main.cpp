// golden [--update] ARCHIVE.zip DIR: runs every script DIR/*.script of the
// golden corpus and compares its results with DIR/NAME.expected, or with
// --update writes them, telling which runs changed and from which tick.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "files/files.h"
#include "golden/golden.h"

namespace {

constexpr const char* program = "golden";
constexpr const char* usage =
    "usage: golden [--update] ARCHIVE.zip DIR\n"
    "  runs every script DIR/*.script of the golden corpus on the ROM set and compares\n"
    "  its results with DIR/NAME.expected; exit status 1 when any differs\n"
    "  --update   write the expected files instead, and tell which changed and where\n"
    "  --help     this text (also -h)\n"
    "  --version  the program's version\n";

}  // namespace

// Each script goes through run, compare and report on its own, so one failure never hides the
// results of the scripts after it. Both modes share the comparison; --update only changes what is
// done with its outcome.
int main(int argc, char** argv) {
    bool update = false;
    std::vector<std::string> rest;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (const auto rc = cli::Standard(program, a, usage)) return *rc;
        if (a == "--update") {
            update = true;
        } else if (cli::IsOption(a)) {
            return cli::Unknown(program, a, usage);
        } else {
            rest.push_back(a);
        }
    }
    if (rest.size() != 2) return cli::Fail(program, "an archive and a folder are needed", usage);
    const std::filesystem::path dir = rest[1];
    const std::vector<std::filesystem::path> scripts = golden::Scripts(dir);
    // An empty list is an error, because otherwise a mistyped folder would end with status 0 as if
    // everything had matched.
    if (scripts.empty()) {
        std::fprintf(stderr, "golden: no scripts in %s\n", dir.string().c_str());
        return 1;
    }
    int bad = 0;
    for (const auto& s : scripts) {
        const std::string name = s.stem().string();
        const golden::ResultsOr ran = golden::Run(s, rest[0]);
        // A script that cannot run leaves its expected file untouched, even with --update.
        if (!ran.Ok()) {
            std::fprintf(stderr, "%s: %s\n", name.c_str(), ran.Error.c_str());
            bad++;
            continue;
        }
        const golden::Results& got = ran.Value;
        const std::filesystem::path exp = dir / (name + ".expected");
        // An empty string means the results match. Starting with a message makes an expected file
        // that is absent or cannot be read count as a difference, and a parse error ends up here
        // too, so --update replaces such a file.
        std::string where = "no expected results yet";
        if (const files::ReadResult f = files::ReadFileLimited(exp); f.Ok()) {
            const golden::ResultsOr want = golden::Parse(f.Text);
            where = want.Ok() ? golden::Compare(want.Value, got) : exp.string() + ": " + want.Error;
        }
        if (update) {
            // Only files whose results differ are written; matching ones stay as they are on disk.
            if (!where.empty()) {
                if (const files::FileResult w = files::WriteFileAtomic(exp, golden::Format(s.filename().string(), got));
                    !w.Ok()) {
                    std::fprintf(stderr, "%s: cannot write %s: %s\n", name.c_str(), exp.string().c_str(),
                                 files::Reason(w).c_str());
                    bad++;
                    continue;
                }
                std::printf("%s: rewritten (%s)\n", name.c_str(), where.c_str());
            } else {
                std::printf("%s: unchanged\n", name.c_str());
            }
            // Skips the check below, so with --update a difference does not count as bad and only
            // failed runs and failed writes do.
            continue;
        }
        if (where.empty()) {
            std::printf("%s: ok (%lld ticks)\n", name.c_str(), static_cast<long long>(got.Frames));
        } else {
            std::printf("%s: DIFFERS: %s\n", name.c_str(), where.c_str());
            bad++;
        }
    }
    // The count is reduced to 0 or 1 because many systems keep only eight bits of an exit status,
    // where 256 failures would read as 0.
    return bad == 0 ? 0 : 1;
}
