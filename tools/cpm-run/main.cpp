// cpm-run [--8080] FILE.COM: runs a CP/M console program on the processor
// core and prints what it writes.
// Exit status 0 when the program ends, 1 when it halts, 2 for a bad command
// line or a file that cannot be loaded.
#include <cstdint>
#include <cstdio>
#include <string>

#include "cli/cli.h"
#include "cpm.h"

namespace {

constexpr const char* program = "cpm-run";
constexpr const char* usage =
    "usage: cpm-run [--8080] FILE.COM\n"
    "  --8080      8080 behaviour of ANA/ANI's half carry and PUSH PSW's flag byte\n"
    "  --help      this text (also -h)\n"
    "  --version   the program's version\n";

}  // namespace

int main(int argc, char** argv) {
    cpm::Options opt;
    std::string path;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (const auto rc = cli::Standard(program, a, usage)) return *rc;
        if (a == "--8080") {
            opt.I8080 = true;
        } else if (cli::IsOption(a)) {
            return cli::Unknown(program, a, usage);
        } else if (path.empty()) {
            path = a;
        } else {
            return cli::Fail(program, "only one program can be run", usage);
        }
    }
    if (path.empty()) return cli::Fail(program, "no program named", usage);

    const cpm::ProgramLoad f = cpm::ReadProgram(path);
    if (f.Error != cpm::LoadError::None) {
        std::fprintf(stderr, "cpm-run: %s\n", f.Message.c_str());
        return 2;
    }
    opt.Echo = [](char ch) { std::putchar(static_cast<unsigned char>(ch)); };
    const cpm::RunResult r = cpm::Run(f.Program, opt);
    std::fflush(stdout);
    if (r.Reason == cpm::Stop::Halted) {
        // Nothing can wake a halted processor here, so waiting would never end.
        std::fprintf(stderr, "cpm-run: the program halted at 0x%04X\n", static_cast<unsigned>(static_cast<std::uint16_t>(r.PC - 1)));
        return 1;
    }
    return 0;
}
