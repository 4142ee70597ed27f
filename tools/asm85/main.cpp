// asm85: assembles an 8085 source file into a flat binary.
//   asm85 [-o out.bin] [-l out.lst] [--base N] [--size N] [--fill N] source.asm
// Exit status 0 on success; 1 on any error in the source or its files, after
// which no output file exists; 2 for a bad command line.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "asm85/asm85.h"
#include "cli/cli.h"
#include "files/files.h"

namespace {

constexpr const char* program = "asm85";
constexpr const char* usage =
    "usage: asm85 [-o out.bin] [-l listing.lst] [--base N] [--size N] [--fill N] source.asm\n"
    "  -o FILE     the binary (default: the source's name with .bin)\n"
    "  -l FILE     a listing: address, bytes, line number and source, then the symbols\n"
    "  --base N    first address of the output (default: the lowest org)\n"
    "  --size N    write exactly N bytes (default: up to the last byte assembled)\n"
    "  --fill N    value of the bytes nothing was assembled into (default 0xFF)\n"
    "  --help      this text (also -h)\n"
    "  --version   the program's version\n"
    "N is decimal, 0x hexadecimal or 0 octal.\n";

// A number from 0 to max; larger values would only overflow the address
// arithmetic, since no output reaches past 0xFFFF.
bool number(const char* s, std::int64_t max, std::int64_t& v) {
    char* end = nullptr;
    errno = 0;
    const long long n = std::strtoll(s, &end, 0);
    if (end == s || *end != 0 || errno != 0 || n < 0 || n > max) return false;
    v = n;
    return true;
}

bool write(const std::string& path, std::string_view bytes) {
    return files::WriteFileAtomic(std::filesystem::path(path), bytes).Ok();
}

}  // namespace

int main(int argc, char** argv) {
    asm85::Options opt;
    std::string src, out, lst;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (const auto rc = cli::Standard(program, a, usage)) return *rc;
        const bool hasValue = i + 1 < argc;
        std::int64_t v = 0;
        if (a == "-o" || a == "-l") {
            if (!hasValue) return cli::Fail(program, a + " needs a file", usage);
            (a == "-o" ? out : lst) = argv[++i];
            opt.Listing = opt.Listing || a == "-l";
        } else if (a == "--base" || a == "--size" || a == "--fill") {
            const std::int64_t max = a == "--base" ? 0xFFFF : a == "--size" ? 0x10000 : 0xFF;
            if (!hasValue || !number(argv[i + 1], max, v))
                return cli::Fail(program, a + " takes a number from 0 to " + std::to_string(max), usage);
            i++;
            if (a == "--base") {
                opt.Base = v;
            } else if (a == "--size") {
                opt.Size = v;
            } else {
                opt.Fill = static_cast<std::uint8_t>(v);
            }
        } else if (cli::IsOption(a)) {
            return cli::Unknown(program, a, usage);
        } else if (src.empty()) {
            src = a;
        } else {
            return cli::Fail(program, "only one source file can be assembled", usage);
        }
    }
    if (src.empty()) return cli::Fail(program, "no source file", usage);
    if (out.empty()) out = std::filesystem::path(src).replace_extension(".bin").string();

    asm85::Result r = asm85::Assemble(src, opt);
    if (!r.Ok()) {
        for (const auto& e : r.Errors) std::fprintf(stderr, "%s\n", e.c_str());
        // A stale output from an earlier run must not pass for this one's.
        std::error_code ec;
        std::filesystem::remove(out, ec);
        if (!lst.empty()) std::filesystem::remove(lst, ec);
        return 1;
    }
    if (!write(out, std::string(r.Binary.begin(), r.Binary.end()))) {
        std::fprintf(stderr, "asm85: cannot write %s\n", out.c_str());
        return 1;
    }
    if (!lst.empty() && !write(lst, r.Listing)) {
        std::fprintf(stderr, "asm85: cannot write %s\n", lst.c_str());
        return 1;
    }
    return 0;
}
