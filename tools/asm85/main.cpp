// asm85: assembles an 8085 source file into a flat binary.
//   asm85 [-o out.bin] [-l out.lst] [--base N] [--size N] [--fill N] source.asm
// Exit status 0 on success; 1 on any error, after which no output file exists.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "asm85/asm85.h"

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: asm85 [-o out.bin] [-l listing.lst] [--base N] [--size N] [--fill N] source.asm\n"
                 "  --base N   first address of the output (default: the lowest org)\n"
                 "  --size N   write exactly N bytes (default: up to the last byte assembled)\n"
                 "  --fill N   value of the bytes nothing was assembled into (default 0xFF)\n");
}

bool number(const char* s, std::int64_t& v) {
    char* end = nullptr;
    long long n = std::strtoll(s, &end, 0);
    if (end == s || *end != 0 || n < 0) return false;
    v = n;
    return true;
}

bool write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    asm85::Options opt;
    std::string src, out, lst;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        auto next = [&](std::int64_t& v) {
            if (i + 1 >= argc || !number(argv[i + 1], v)) {
                std::fprintf(stderr, "asm85: %s needs a number\n", a.c_str());
                std::exit(1);
            }
            i++;
        };
        if (a == "-o" && i + 1 < argc) {
            out = argv[++i];
        } else if (a == "-l" && i + 1 < argc) {
            lst = argv[++i];
            opt.Listing = true;
        } else if (a == "--base") {
            next(opt.Base);
        } else if (a == "--size") {
            next(opt.Size);
        } else if (a == "--fill") {
            std::int64_t f = 0;
            next(f);
            if (f > 0xFF) {
                std::fprintf(stderr, "asm85: --fill takes a byte\n");
                return 1;
            }
            opt.Fill = static_cast<std::uint8_t>(f);
        } else if (a == "-h" || a == "--help") {
            usage();
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "asm85: unknown option %s\n", a.c_str());
            usage();
            return 1;
        } else if (src.empty()) {
            src = a;
        } else {
            usage();
            return 1;
        }
    }
    if (src.empty()) {
        usage();
        return 1;
    }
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
