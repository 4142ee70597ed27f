// tilegen: builds ROM images from text sources.
//   tilegen tiles BG0 BG1 FG0 FG1 SOURCE...   the tile ROMs, each as two 2048-byte planes
//   tilegen prom LO HI SOURCE                 the colour PROM as two 256-byte halves
//   tilegen split BINARY SIZE OUT...          cuts a binary into files of SIZE bytes
// Exit status 1 on any error, with "file:line: message" lines on stderr; 2
// for a bad command line.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "tilegen/tilegen.h"

namespace {

constexpr const char* program = "tilegen";
constexpr const char* usage =
    "usage: tilegen tiles BG0 BG1 FG0 FG1 SOURCE...   tile art to the tile ROMs, each as two 2048-byte planes\n"
    "       tilegen prom LO HI SOURCE                 a palette source to the colour PROM's two 256-byte halves\n"
    "       tilegen split BINARY SIZE OUT...          cut a binary into files of SIZE bytes\n"
    "  --help      this text (also -h)\n"
    "  --version   the program's version\n";

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> a(argv + 1, argv + argc);
    for (const std::string& arg : a) {
        if (const auto rc = cli::Standard(program, arg, usage)) return *rc;
        if (cli::IsOption(arg)) return cli::Unknown(program, arg, usage);
    }
    if (a.empty()) return cli::Fail(program, "no command", usage);
    std::string text;
    if (a[0] == "tiles" && a.size() >= 6) {
        tilegen::TileROMs roms;
        for (std::size_t i = 5; i < a.size(); i++) {
            if (!tilegen::ReadFile(a[i], text)) {
                std::fprintf(stderr, "tilegen: cannot read %s\n", a[i].c_str());
                return 1;
            }
            if (tilegen::Report(tilegen::AddTiles(a[i], text, roms)) != 0) return 1;
        }
        std::span<const std::uint8_t> bg(roms.BG), fg(roms.FG);
        return tilegen::WriteFile(program, a[1], bg.first(2048)) && tilegen::WriteFile(program, a[2], bg.last(2048)) &&
                       tilegen::WriteFile(program, a[3], fg.first(2048)) && tilegen::WriteFile(program, a[4], fg.last(2048))
                   ? 0
                   : 1;
    }
    if (a[0] == "prom" && a.size() == 4) {
        if (!tilegen::ReadFile(a[3], text)) {
            std::fprintf(stderr, "tilegen: cannot read %s\n", a[3].c_str());
            return 1;
        }
        std::array<std::uint8_t, 512> prom{};
        if (tilegen::Report(tilegen::MakePROM(a[3], text, prom)) != 0) return 1;
        std::span<const std::uint8_t> p(prom);
        return tilegen::WriteFile(program, a[1], p.first(256)) && tilegen::WriteFile(program, a[2], p.last(256)) ? 0 : 1;
    }
    if (a[0] == "split" && a.size() >= 4) {
        char* end = nullptr;
        errno = 0;
        const unsigned long long size = std::strtoull(a[2].c_str(), &end, 0);
        if (a[2].empty() || *end != 0 || errno != 0 || size == 0)
            return cli::Fail(program, "SIZE must be a number above 0", usage);
        if (!tilegen::ReadFile(a[1], text)) {
            std::fprintf(stderr, "tilegen: cannot read %s\n", a[1].c_str());
            return 1;
        }
        const std::size_t n = a.size() - 3;
        // Divided rather than multiplied: a huge SIZE must not wrap around.
        if (text.size() % n != 0 || text.size() / n != size) {
            std::fprintf(stderr, "tilegen: %s holds %zu bytes, not %zu x %llu\n", a[1].c_str(), text.size(), n, size);
            return 1;
        }
        const std::size_t part = text.size() / n;
        std::span<const std::uint8_t> all(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        for (std::size_t i = 0; i < n; i++)
            if (!tilegen::WriteFile(program, a[3 + i], all.subspan(i * part, part))) return 1;
        return 0;
    }
    return cli::Fail(program, "unknown command or wrong number of files", usage);
}
