// cpm-run [--8080] FILE.COM: runs a CP/M console program on the processor
// core and prints what it writes.
#include <cstdint>
#include <cstdio>
#include <string>

#include "cpm.h"

namespace {

int usage() {
    std::fputs("usage: cpm-run [--8080] FILE.COM\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    cpm::Options opt;
    std::string path;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--8080") {
            opt.I8080 = true;
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "cpm-run: unknown option %s\n", a.c_str());
            return usage();
        } else if (path.empty()) {
            path = a;
        } else {
            std::fputs("cpm-run: only one program can be run\n", stderr);
            return usage();
        }
    }
    if (path.empty()) return usage();

    const cpm::LoadResult f = cpm::ReadProgram(path);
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
