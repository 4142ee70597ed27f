/*
 * Tile art and palette text are turned into graphics bytes and checked both as bytes and as pixels
 * drawn by the board. The first test takes the whole path: AddTiles fills tile ROMs, MakePROM
 * fills a colour PROM, NewGfx decodes both, and Render and Rotate give the upright picture
 * compared with the source art. The other tests stop earlier, at the decoded palette, at single
 * tile pixels, or at the first reported error. Each parser call returns its error list, so a test
 * looks at Ok before it trusts the bytes.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "board/board.h"
#include "board/gfx.h"
#include "tilegen/tilegen.h"

namespace {

// An arrow with no symmetry: any wrong turn or mirror of the art shows.
constexpr const char* arrow =
    "tiles fg 0x05 1x1\n"
    "1.......\n"
    "11......\n"
    "1.1.....\n"
    "1..1....\n"
    "1...2...\n"
    "1....3..\n"
    "1.......\n"
    "12333333\n";

TEST(Tilegen, ArtAppearsUprightOnThePortraitScreen) {
    tilegen::TileROMs roms;
    auto e = tilegen::AddTiles("a.txt", arrow, roms);
    ASSERT_TRUE(e.Ok()) << e.List[0];
    // A palette where foreground values 1-3 of group 0 are distinct colours
    // and the background is black.
    std::array<std::uint8_t, 512> prom{};
    // The four colours of a palette line belong to pixel values 0 to 3 in that order, so here 1 is
    // red, 2 green and 3 blue.
    auto p = tilegen::MakePROM("p.txt",
                               "palette 0 bg 0 000 000 000 000\n"
                               "palette 0 fg 0 000 300 030 003\n",
                               prom);
    ASSERT_TRUE(p.Ok()) << p.List[0];

    // No program runs in this test, so empty ROMs are enough; the picture comes from the VRAM byte
    // written below and from g.
    static assets::ROMs none;
    board::Board b(none);
    board::Gfx g = board::NewGfx(roms.BG, roms.FG, prom);
    // Portrait column 0, row 0 is the map's last row, first column.
    b.VRAM[0][25 * 32 + 0] = 0x05;
    // The raw picture is 32 columns by 26 rows of 8-pixel tiles, 256x208, which is why row 25 is
    // the last one. Rotate needs a target with the sides swapped.
    auto raw = video::NewImage(256, 208), up = video::NewImage(208, 256);
    b.Render(g, raw);
    board::Rotate(raw, up);

    const video::RGBA colour[4] = {{0, 0, 0, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
    std::string art(arrow);
    // Dropping the header line puts the art's first pixel at index 0.
    art = art.substr(art.find('\n') + 1);
    for (int y = 0; y < 8; y++) {
        for (int x = 0; x < 8; x++) {
            // A row takes 9 characters, 8 pixels and the line break. Pixel (1, 7) is index 7 * 9 +
            // 1 = 64, a '2', so green is expected there.
            const char c = art[static_cast<std::size_t>(y * 9 + x)];
            const int v = c == '.' ? 0 : c - '0';
            SCOPED_TRACE("pixel " + std::to_string(x) + "," + std::to_string(y));
            EXPECT_EQ(up.Get(x, y), colour[v]);
        }
    }
}

// Each colour under test travels through the palette text, the PROM bytes and NewGfx, so the
// wanted values are what the board shows, not what the text says.
TEST(Tilegen, ChannelLevels) {
    struct Case {
        const char* Name;
        const char* Colour;
        video::RGBA Want;
    };
    // The board's output stage gives four levels per channel; 1 is all but black.
    const Case cases[] = {
        {"off", "000", {0, 0, 0, 255}},
        {"brightest red", "300", {255, 0, 0, 255}},
        {"bright green", "020", {0, 200, 0, 255}},
        {"faint blue", "001", {0, 0, 0, 255}},
        {"named white", "white", {255, 255, 255, 255}},
        {"mixed", "231", {200, 255, 0, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::array<std::uint8_t, 512> prom{};
        std::string src = std::string("colour white 333\npalette 1 fg 7 000 333 ") + c.Colour + " 000\n";
        auto e = tilegen::MakePROM("p.txt", src, prom);
        ASSERT_TRUE(e.Ok()) << e.List[0];
        // Blank tiles serve as both background and foreground, as the test reads nothing but the
        // palette.
        std::array<std::uint8_t, 4096> tiles{};
        board::Gfx g = board::NewGfx(tiles, tiles, prom);
        // bank 1, foreground, group 7, pixel value 2
        EXPECT_EQ(g.Palette[64 + 32 + 7 * 4 + 2], c.Want);
    }
}

TEST(Tilegen, CopyAndWideBlocks) {
    tilegen::TileROMs roms;
    auto e = tilegen::AddTiles("t.txt",
                               "tiles bg 0x10 2x1\n"
                               "3.......2.......\n"
                               "........\n",  // too short: reported, block still stored
                               roms);
    ASSERT_FALSE(e.Ok());
    // A second, empty set is needed because defining tile 0x10 again in the first would be an
    // error of its own.
    tilegen::TileROMs ok;
    std::string src = "tiles bg 0x10 2x1\n";
    src += "3.......2.......\n";
    // With the row above this makes the 8 rows of 16 pixels that a 2x1 block needs.
    for (int i = 0; i < 7; i++) src += "................\n";
    src += "copy fg 0x20 bg 0x10 2\n";
    e = tilegen::AddTiles("t.txt", src, ok);
    ASSERT_TRUE(e.Ok()) << e.List[0];
    // Upright pixel (0, 0) of a tile is raster row 7, column 0.
    EXPECT_EQ(tilegen::Pixel(ok.BG, 0x10, 7, 0), 3);
    // The block's ninth column is the first of its second tile, so the '2' lands in code 0x11.
    EXPECT_EQ(tilegen::Pixel(ok.BG, 0x11, 7, 0), 2);
    EXPECT_EQ(tilegen::Pixel(ok.FG, 0x20, 7, 0), 3);
    EXPECT_EQ(tilegen::Pixel(ok.FG, 0x21, 7, 0), 2);
    // A copied tile counts as used like a drawn one. A count of 2 from 0x20 ends at 0x21, so 0x22
    // stays free.
    EXPECT_TRUE(ok.FGUsed[0x21]);
    EXPECT_FALSE(ok.FGUsed[0x22]);
}

TEST(Tilegen, Errors) {
    struct Case {
        const char* Name;
        bool Palette;
        const char* Source;
        const char* Error;
    };
    // The two range cases overrun by arithmetic: a 2x1 block at 0xFF would need code 256, and 32
    // tiles from 0xF0 would end at 271.
    constexpr Case cases[] = {
        {"unknown statement", false, "tile fg 1 1x1\n", "s.txt:1: unknown statement 'tile'"},
        {"bad size", false, "tiles fg 1 0x1\n", "s.txt:1: expected: tiles fg|bg CODE WxH"},
        {"past code 255", false, "tiles fg 0xFF 2x1\n", "s.txt:1: tiles run past code 255"},
        {"short row", false, "tiles fg 1 1x1\n.......\n", "s.txt:2: expected a row of 8 pixels"},
        {"bad pixel", false, "tiles fg 1 1x1\n...x....\n", "s.txt:2: bad pixel 'x'"},
        {"copy past the end", false, "copy fg 0xF0 fg 0 32\n", "s.txt:1: expected: copy fg|bg DEST fg|bg SRC COUNT"},
        {"unknown colour", true, "palette 0 fg 0 000 000 000 mauve\n", "s.txt:1: unknown colour 'mauve'"},
        {"bank out of range", true, "palette 2 fg 0 000 000 000 000\n", "s.txt:1: expected: palette BANK fg|bg GROUP C0 C1 C2 C3"},
        {"channel above 3", true, "colour hot 400\n", "s.txt:1: expected: colour NAME RGB (a new name, digits 0-3)"},
        {"entry set twice", true, "palette 0 bg 1 000 000 000 000\npalette 0 bg 1 000 000 000 000\n",
         "s.txt:2: palette entry set twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        tilegen::Errors e;
        // The flag picks the parser. Either one starts from empty output for each case, so "set
        // twice" can come only from the case's own text.
        if (c.Palette) {
            std::array<std::uint8_t, 512> prom{};
            e = tilegen::MakePROM("s.txt", c.Source, prom);
        } else {
            tilegen::TileROMs roms;
            e = tilegen::AddTiles("s.txt", c.Source, roms);
        }
        ASSERT_FALSE(e.Ok());
        EXPECT_EQ(e.List[0], c.Error);
    }
}

TEST(Tilegen, TileDefinedTwice) {
    std::string one = "tiles fg 0x01 1x1\n";
    for (int i = 0; i < 8; i++) one += "........\n";
    tilegen::TileROMs roms;
    auto e = tilegen::AddTiles("s.txt", one + one, roms);
    ASSERT_EQ(e.List.size(), 1u);
    EXPECT_EQ(e.List[0], "s.txt:10: tile 1 is defined twice");
}

}  // namespace
