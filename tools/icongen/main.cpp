// icongen: draws the cabinet's icon from the demo's tile and palette sources.
//   icongen TILES PALETTE DIR
// writes DIR/quelbar-N.png for N = 32, 64, 128 and 256, DIR/quelbar.svg and
// DIR/quelbar.ico (those four PNG images, for a Windows build).
// Exit status 0 when every file was written, 1 on an error, 2 for a bad
// command line.
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "icongen/icon.h"
#include "cli/cli.h"
#include "tilegen/tilegen.h"
#include "video/png.h"

namespace {

constexpr const char* program = "icongen";
constexpr const char* usage =
    "usage: icongen TILES PALETTE DIR\n"
    "  draws the icon from a tile source and a palette source (tilegen's formats)\n"
    "  into DIR: quelbar-N.png for N = 32, 64, 128, 256, quelbar.svg, quelbar.ico\n"
    "  --help     this text (also -h)\n"
    "  --version  the program's version\n";

}  // namespace

// Both sources are read and converted before the folder is touched, so an error in either leaves
// no new files. The icon is drawn once at 32 x 32, and every output is derived from that one
// image.
int main(int argc, char** argv) {
    const std::vector<std::string> a(argv + 1, argv + argc);
    for (const std::string& arg : a) {
        if (const auto rc = cli::Standard(program, arg, usage)) return *rc;
        if (cli::IsOption(arg)) return cli::Unknown(program, arg, usage);
    }
    if (a.size() != 3) return cli::Fail(program, "a tile source, a palette source and a folder are needed", usage);

    std::string tilesText, paletteText;
    // The first pass reads the tile source and the second the palette; a[2], the folder, is not
    // read.
    for (std::size_t i = 0; i < 2; i++) {
        if (!tilegen::ReadFile(a[i], i == 0 ? tilesText : paletteText)) {
            std::fprintf(stderr, "icongen: cannot read %s\n", a[i].c_str());
            return 1;
        }
    }
    tilegen::TileROMs roms;
    std::array<std::uint8_t, 512> prom{};
    if (tilegen::Report(tilegen::AddTiles(a[0], tilesText, roms)) != 0) return 1;
    if (tilegen::Report(tilegen::MakePROM(a[1], paletteText, prom)) != 0) return 1;

    const std::filesystem::path dir(a[2]);
    // With an error code the call does not throw. The code is not looked at, so the run goes on to
    // the writes, whose results are checked.
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const video::Image icon = icongen::Draw(roms.BG, roms.FG, prom);

    // Each side must be a multiple of icongen::Side, since the division below drops any remainder:
    // these give factors 1, 2, 4 and 8, while 48 would give 1 and a 32-pixel picture. ICO takes no
    // side above 256.
    constexpr std::array<std::int64_t, 4> sides = {32, 64, 128, 256};
    std::vector<std::vector<std::uint8_t>> pngs(sides.size());
    for (std::size_t i = 0; i < sides.size(); i++) {
        const std::string path = (dir / ("quelbar-" + std::to_string(sides[i]) + ".png")).string();
        const video::PNGBytes png = video::EncodePNG(icongen::Scale(icon, sides[i] / icongen::Side));
        if (!png.Ok()) {
            std::fprintf(stderr, "icongen: cannot write %s: %s\n", path.c_str(), std::string(video::Describe(png.Error)).c_str());
            return 1;
        }
        // Kept in the order of sides, because ICO pairs the two lists by index.
        pngs[i].assign(png.Bytes.begin(), png.Bytes.end());
        if (!tilegen::WriteFile(program, path, pngs[i])) return 1;
    }
    const std::string svg = icongen::SVG(icon);
    // With four images the header and entries take 6 + 16 * 4 = 70 bytes, so the first PNG starts
    // at offset 70.
    const std::vector<std::uint8_t> ico = icongen::ICO(sides, pngs);
    // The span only views svg's characters as bytes without copying them. If the SVG cannot be
    // written, && skips the ICO and the status is 1.
    return tilegen::WriteFile(program, (dir / "quelbar.svg").string(),
                              std::span(reinterpret_cast<const std::uint8_t*>(svg.data()), svg.size())) &&
                   tilegen::WriteFile(program, (dir / "quelbar.ico").string(), ico)
               ? 0
               : 1;
}
