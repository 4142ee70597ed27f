/*
 * Checks icon drawing from tile ROMs and a colour PROM, and the conversions of an image to
 * enlarged blocks, SVG and ICO. The drawing tests build their ROMs from text, either a small scene
 * written here or the demo's own files, and look at single pixels of the result. The conversion
 * tests need no ROMs: scaling and SVG start from a synthetic picture and are compared with it
 * pixel by pixel, while the ICO test parses the bytes it gets back. Each test builds its own data,
 * so they can run in any order.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "icongen/icon.h"
#include "support/file_bytes.h"
#include "tilegen/tilegen.h"

namespace {

using video::RGBA;

// The ship's top-left tile with one lit pixel per value at places with no
// symmetry, so a turned or mirrored scene shows.
constexpr const char* shipCorner =
    "tiles fg 0x80 1x1\n"
    "1.......\n"
    "........\n"
    "......2.\n"
    "........\n"
    "........\n"
    "........\n"
    ".3......\n"
    "........\n";

// Foreground group 4 (codes 80-9F) and background group 0 in bank 0.
constexpr const char* palette =
    "palette 0 bg 0 001 001 001 001\n"
    "palette 0 fg 4 000 300 030 003\n";

// Tiles and palette must both be assembled before Draw runs, as it reads the ROMs and the PROM
// that those two calls fill.
struct Fixture {
    tilegen::TileROMs roms;
    std::array<std::uint8_t, 512> prom{};
    video::Image icon;
    Fixture() {
        auto t = tilegen::AddTiles("ship.txt", shipCorner, roms);
        auto p = tilegen::MakePROM("pal.txt", palette, prom);
        // EXPECT rather than ASSERT, because a fatal assertion returns from its function, which a
        // constructor does not allow.
        EXPECT_TRUE(t.Ok() && p.Ok());
        icon = icongen::Draw(roms.BG, roms.FG, prom);
    }
};

TEST(Icon, ShipTileAppearsUprightWhereTheSceneHasIt) {
    Fixture f;
    ASSERT_EQ(f.icon.W, icongen::Side);
    ASSERT_EQ(f.icon.H, icongen::Side);
    // The ship's top-left tile is portrait tile column 1, row 2.
    constexpr std::int64_t x0 = 8, y0 = 16;
    // Row 4 of the tile is blank throughout, so this pixel gives the background colour without the
    // test having to spell it out.
    const RGBA space = f.icon.Get(x0 + 4, y0 + 4);  // a blank pixel of the tile shows the background
    EXPECT_EQ(space.A, 255);
    struct Case {
        const char* Name;
        std::int64_t X, Y;
        RGBA Want;
    };
    // Offsets are column, then row, within the tile: the 2 in the third line at the seventh place
    // is 6, 2. The last entry swaps the coordinates of value 3 (1, 6 becomes 6, 1), so a scene
    // flipped about its diagonal fails as well.
    const Case cases[] = {
        {"value 1, top left", 0, 0, {255, 0, 0, 255}},
        {"value 2, right", 6, 2, {0, 255, 0, 255}},
        {"value 3, low left", 1, 6, {0, 0, 255, 255}},
        {"blank, mirror of value 1", 7, 0, space},
        {"blank, mirror of value 3", 6, 1, space},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(f.icon.Get(x0 + c.X, y0 + c.Y), c.Want);
    }
}

TEST(Icon, CornersCutAwayEdgesKept) {
    Fixture f;
    constexpr std::int64_t e = icongen::Side - 1;
    struct Case {
        const char* Name;
        std::int64_t X, Y;
        std::uint8_t Alpha;
    };
    // Together these bound the rounding from both sides: 1, 0 must be gone while 2, 2 must stay,
    // so neither a square icon nor a much larger radius passes.
    constexpr Case cases[] = {
        {"top left corner", 0, 0, 0},       {"top right corner", e, 0, 0},
        {"bottom left corner", 0, e, 0},    {"bottom right corner", e, e, 0},
        {"next to the corner", 1, 0, 0},    {"middle of the top edge", 16, 0, 255},
        {"middle of the left edge", 0, 16, 255}, {"inside the rounding", 2, 2, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(f.icon.Get(c.X, c.Y).A, c.Alpha);
    }
}

std::string slurp(const std::string& path) { return testfs::ReadBytes(path); }

// The scene names the demo's tile codes: if the art moves, the ship must
// not silently vanish from the icon.
TEST(Icon, DemoArtFillsTheShip) {
    tilegen::TileROMs roms;
    std::array<std::uint8_t, 512> prom{};
    ASSERT_TRUE(tilegen::AddTiles("tiles.txt", slurp(DEMO_SRC "/tiles.txt"), roms).Ok());
    ASSERT_TRUE(tilegen::MakePROM("palette.txt", slurp(DEMO_SRC "/palette.txt"), prom).Ok());
    const video::Image icon = icongen::Draw(roms.BG, roms.FG, prom);
    // Counts whatever differs from opaque black in the ship's 2 x 2 tiles, columns 8 to 23 and
    // rows 16 to 31. A background of another colour would count as lit too.
    int lit = 0;
    for (std::int64_t y = 16; y < 32; y++)
        for (std::int64_t x = 8; x < 24; x++) lit += icon.Get(x, y) != RGBA{0, 0, 0, 255} ? 1 : 0;
    EXPECT_GT(lit, 60);  // the ship covers about half of its 16 x 16 pixels
}

// With width 9 the red values along a row are 0, 0, transparent, 40, 40, 40, 80, 80, 80. Widths
// above 21 would wrap red past 255.
video::Image sample(std::int64_t w, std::int64_t h) {
    video::Image img = video::NewImage(w, h);
    for (std::int64_t y = 0; y < h; y++)
        for (std::int64_t x = 0; x < w; x++)
            // Runs of equal pixels along rows, a transparent column, and
            // colours differing in one channel only.
            img.Set(x, y, x == 2 ? RGBA{} : RGBA{static_cast<std::uint8_t>(x / 3 * 40), 7, static_cast<std::uint8_t>(y), 255});
    return img;
}

TEST(Icon, ScaleMakesBlocks) {
    const video::Image src = sample(5, 3);
    // A factor of 1 must give back the same picture.
    for (std::int64_t k : {1, 2, 8}) {
        SCOPED_TRACE("k = " + std::to_string(k));
        const video::Image big = icongen::Scale(src, k);
        ASSERT_EQ(big.W, src.W * k);
        ASSERT_EQ(big.H, src.H * k);
        // Integer division maps each block to its source pixel: at k = 8, columns 8 to 15 all read
        // source column 1.
        for (std::int64_t y = 0; y < big.H; y++)
            for (std::int64_t x = 0; x < big.W; x++) ASSERT_EQ(big.Get(x, y), src.Get(x / k, y / k)) << x << "," << y;
    }
}

// Reads the squares back into an image: the SVG must show the same pixels.
TEST(Icon, SVGDrawsEveryOpaquePixelOnce) {
    const video::Image src = sample(9, 4);
    const std::string svg = icongen::SVG(src);
    ASSERT_NE(svg.find("viewBox=\"0 0 9 4\""), std::string::npos);
    video::Image back = video::NewImage(9, 4);
    // Counted apart from the colours, since a square drawn twice in the same colour would leave
    // the picture looking right.
    std::vector<int> covered(9 * 4, 0);
    std::istringstream in(svg);
    std::string line;
    while (std::getline(in, line)) {
        int x = 0, y = 0, w = 0, h = 0;
        unsigned r = 0, g = 0, b = 0;
        // Only lines yielding all seven numbers are squares; the rest of the SVG is skipped. This
        // relies on one rect per line with its attributes in exactly this order.
        if (std::sscanf(line.c_str(), "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"#%2x%2x%2x\"/>", &x, &y,
                        &w, &h, &r, &g, &b) != 7)
            continue;
        ASSERT_EQ(h, 1);
        for (int i = x; i < x + w; i++) {
            // Must stop the test before the index below is used, as a square outside the picture
            // would write past the vector.
            ASSERT_TRUE(i >= 0 && i < 9 && y >= 0 && y < 4) << line;
            back.Set(i, y, {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b), 255});
            covered[static_cast<std::size_t>(y * 9 + i)]++;
        }
    }
    for (std::int64_t y = 0; y < 4; y++) {
        for (std::int64_t x = 0; x < 9; x++) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            // Transparent pixels, column 2 here, must have no square at all.
            EXPECT_EQ(covered[static_cast<std::size_t>(y * 9 + x)], src.Get(x, y).A ? 1 : 0);
            EXPECT_EQ(back.Get(x, y), src.Get(x, y));
        }
    }
}

// The low byte comes first: 2C 01 reads as 0x012C, or 300. Indexing is unchecked, so the caller
// makes sure that both bytes exist.
unsigned le16(const std::vector<std::uint8_t>& b, std::size_t at) { return b[at] | b[at + 1] << 8; }
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return le16(b, at) | static_cast<std::uint32_t>(le16(b, at + 2)) << 16;
}

TEST(Icon, ICOListsEachImageAndCarriesItWhole) {
    const std::array<std::int64_t, 3> sides = {32, 100, 256};
    // Not real PNGs: arbitrary bytes of different lengths show that the data is carried unread and
    // that no image gets another's size.
    const std::vector<std::vector<std::uint8_t>> pngs = {{1, 2, 3}, {4, 5}, {6, 7, 8, 9}};
    const std::vector<std::uint8_t> ico = icongen::ICO(sides, pngs);
    // A 6-byte header, three 16-byte directory entries and 3 + 2 + 4 bytes of data make 63. Being
    // fatal, this also keeps the fixed reads below within the file.
    ASSERT_EQ(ico.size(), 6u + 3 * 16 + 9);
    EXPECT_EQ(le16(ico, 0), 0u);
    // Type 1 marks an icon; 2 would be a cursor.
    EXPECT_EQ(le16(ico, 2), 1u);
    EXPECT_EQ(le16(ico, 4), 3u);
    for (std::size_t i = 0; i < sides.size(); i++) {
        SCOPED_TRACE("image " + std::to_string(i));
        const std::size_t e = 6 + 16 * i;
        // Width and height have one byte each in the directory, which cannot hold 256.
        const unsigned side = sides[i] == 256 ? 0 : static_cast<unsigned>(sides[i]);  // 256 is written as 0
        EXPECT_EQ(ico[e], side);
        EXPECT_EQ(ico[e + 1], side);
        EXPECT_EQ(le16(ico, e + 4), 1u);
        EXPECT_EQ(le16(ico, e + 6), 32u);
        ASSERT_EQ(le32(ico, e + 8), pngs[i].size());
        // The offset counts from the start of the file, not from the end of the directory.
        const std::uint32_t at = le32(ico, e + 12);
        ASSERT_LE(at + pngs[i].size(), ico.size());
        EXPECT_EQ(std::vector<std::uint8_t>(ico.begin() + at, ico.begin() + at + pngs[i].size()), pngs[i]);
    }
}

// Refusal is an empty result. Side 0 has to be refused because a stored 0 already means 256.
TEST(Icon, ICORefusesWhatItCannotHold) {
    const std::vector<std::vector<std::uint8_t>> one = {{1}};
    struct Case {
        const char* Name;
        std::vector<std::int64_t> Sides;
    };
    const Case cases[] = {
        {"side 0", {0}},
        {"side above 256", {257}},
        {"more sides than images", {32, 64}},
        {"no images", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The empty case passes no images either, so that it tests an empty icon and not a
        // mismatch in number.
        const std::span<const std::vector<std::uint8_t>> pngs =
            c.Sides.empty() ? std::span<const std::vector<std::uint8_t>>() : std::span(one);
        EXPECT_TRUE(icongen::ICO(c.Sides, pngs).empty());
    }
}

}  // namespace
