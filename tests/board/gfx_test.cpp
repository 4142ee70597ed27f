/*
 * Checks how the board turns ROM bytes into tile pixels, PROM bytes into colours and video memory
 * into a picture, and how that picture is turned by a quarter. The decoding and palette tests
 * plant a few bytes in otherwise zero ROMs and look for their effect. The rendering tests share a
 * fixture whose palette stores each entry's index in red, so a drawn pixel reveals the entry
 * behind it. Random video memory is compared with a slow per-pixel model, while the other
 * rendering tests mostly expect entries worked out by hand. Video memory, page, bank and scroll
 * must be set before a draw, since each draw shows the state at that moment.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "board/board.h"
#include "board/gfx.h"

namespace {

using video::Image;
using video::RGBA;

// Used in the streamed part of assertions, which gtest evaluates on failure alone, so the
// per-pixel loops do not build a string for each pixel.
std::string at(std::int64_t x, std::int64_t y) {
    std::string s = "(";
    s += std::to_string(x);
    s += ", ";
    s += std::to_string(y);
    s += ")";
    return s;
}

// ---- decoding ----

struct decodeCase {
    const char* Name;
    // 0-2047 lies in plane 0 and 2048-4095 in plane 1; within a plane the offset is tile * 8 +
    // row.
    std::size_t Offset;      // ROM byte set
    std::uint8_t Byte;
    std::size_t Tile, Row;   // the tile row it shows up in
    std::array<std::uint8_t, 8> Want;
};

TEST(Decode, PlanesAndColumns) {
    // For example, offset 43 is 5 * 8 + 3, so tile 5, row 3; byte 0x0A has bits 1 and 3 set, which
    // light columns 1 and 3.
    constexpr decodeCase cases[] = {
        {"plane 0 bit 0 is column 0", 40, 0x01, 5, 0, {1, 0, 0, 0, 0, 0, 0, 0}},
        {"plane 0 bit 7 is column 7", 40, 0x80, 5, 0, {0, 0, 0, 0, 0, 0, 0, 1}},
        {"plane 1 gives value 2", 2048 + 40, 0x01, 5, 0, {2, 0, 0, 0, 0, 0, 0, 0}},
        {"row within the tile", 43, 0x0A, 5, 3, {0, 1, 0, 1, 0, 0, 0, 0}},
        {"last byte of plane 0", 2047, 0xF0, 255, 7, {0, 0, 0, 0, 1, 1, 1, 1}},
        {"last byte of plane 1", 4095, 0x81, 255, 7, {2, 0, 0, 0, 0, 0, 0, 2}},
    };
    for (const decodeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::array<std::uint8_t, 4096> rom{};
        rom[c.Offset] = c.Byte;
        board::Tiles tiles;
        // Two planes can give values 0-3, so a leftover 9 cannot pass for a decoded pixel.
        for (auto& t : tiles) t.fill(9);  // every entry must be written
        board::decode(rom, tiles);
        for (std::size_t t = 0; t < 256; t++)
            for (std::size_t i = 0; i < 64; i++) {
                // A tile's 64 pixels are stored row by row: i / 8 is the row and i % 8 the column.
                // Everywhere but in the planted row the result must be 0.
                const bool here = t == c.Tile && i / 8 == c.Row;
                ASSERT_EQ(tiles[t][i], here ? c.Want[i % 8] : 0) << "tile " << t << " pixel " << i;
            }
    }
}

TEST(Decode, BothPlanesTogether) {
    std::array<std::uint8_t, 4096> rom{};
    rom[17 * 8 + 6] = 0b1100'1010;         // plane 0, tile 17, row 6
    rom[2048 + 17 * 8 + 6] = 0b1010'0110;  // plane 1
    board::Tiles tiles{};
    board::decode(rom, tiles);
    // Column k is bit k of plane 0 plus twice bit k of plane 1. Column 1 has both bits and gives
    // 3, column 2 has plane 1 alone and gives 2, column 3 has plane 0 alone and gives 1.
    const std::array<std::uint8_t, 8> want{0, 3, 2, 1, 0, 2, 1, 3};
    for (std::size_t k = 0; k < 8; k++) EXPECT_EQ(tiles[17][6 * 8 + k], want[k]) << k;
}

// ---- palette ----

struct paletteCase {
    const char* Name;
    std::size_t Index;         // palette entry
    // The index bits are rearranged: the pixel value (bits 0-1) moves to address bits 3-4, the
    // group (bits 2-4) to bits 0-2, and bits 5-6 stay. Entry 118 has value 2, group 5 and both
    // upper bits, so its address is 0x10 + 5 + 0x20 + 0x40 = 0x75.
    std::size_t Address;       // PROM address it is made from
    // Each colour takes one bit from each byte. The cases expect 255 for both bits, 200 for the Hi
    // bit alone, and 0 for the Lo bit alone or neither.
    std::uint8_t Lo, Hi;       // PROM bytes at Address and 256 + Address
    RGBA Want;
};

TEST(Palette, ResistorLevels) {
    // Red is bit 0, blue bit 1, green bit 2. Entry 0 (all bits clear) supplies
    // the lowest level wherever no case sets it.
    constexpr paletteCase cases[] = {
        {"white, both bits set", 127, 0x7F, 0x07, 0x07, {255, 255, 255, 255}},
        {"red full", 1, 0x08, 0x01, 0x01, {255, 0, 0, 255}},
        {"green without lo bit", 4, 0x01, 0x00, 0x04, {0, 200, 0, 255}},
        {"blue lo bit only", 8, 0x02, 0x02, 0x00, {0, 0, 0, 255}},
        {"blue both, red hi only", 2 + (5 << 2) + 32 + 64, 0x75, 0x02, 0x03, {200, 0, 255, 255}},
        {"group 7 of the background", 28 + 3, 0x1F, 0x05, 0x04, {0, 255, 0, 255}},
        {"nothing set", 0, 0x00, 0x00, 0x00, {0, 0, 0, 255}},
    };
    std::array<std::uint8_t, 4096> tiles{};
    std::array<std::uint8_t, 512> prom{};
    // All bytes go in before the palette is built, because the levels depend on the whole PROM and
    // not just on the entry's own two bytes.
    for (const paletteCase& c : cases) {
        prom[c.Address] = c.Lo;
        prom[256 + c.Address] = c.Hi;
    }
    const board::Gfx g = board::NewGfx(tiles, tiles, prom);
    for (const paletteCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(g.Palette[c.Index], c.Want);
        EXPECT_EQ(g.Palette[c.Index + 128], c.Want) << "bit 7 of the index is not wired";
    }
}

TEST(Palette, UniformPROMGivesOpaqueBlack) {
    // Levels are relative to the darkest in the PROM: bits that give 255 in the test above give
    // black here, since no entry is darker. The range between lowest and highest is 0 in these
    // cases, so code that divides by it has to treat that specially.
    constexpr struct {
        const char* Name;
        std::uint8_t Lo, Hi;
    } cases[] = {{"all zero", 0x00, 0x00}, {"all ones", 0xFF, 0xFF}, {"lo bits only", 0x07, 0x00}};
    std::array<std::uint8_t, 4096> tiles{};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::array<std::uint8_t, 512> prom{};
        for (std::size_t a = 0; a < 256; a++) {
            prom[a] = c.Lo;
            prom[256 + a] = c.Hi;
        }
        const board::Gfx g = board::NewGfx(tiles, tiles, prom);
        for (std::size_t i = 0; i < 256; i++) ASSERT_EQ(g.Palette[i], (RGBA{0, 0, 0, 255})) << i;
    }
}

// ---- rendering ----

// Palette entry i has red i, so a pixel tells which entry drew it. Alpha is
// left 0: the renderer writes opaque pixels whatever the palette holds.
board::Gfx markedGfx(std::uint32_t seed) {
    board::Gfx g;
    std::mt19937 rng(seed);
    // Values stay within 0-3 because a colour group has four entries; a larger one would reach
    // into the next group.
    for (auto* bank : {&g.BG, &g.FG})
        for (auto& tile : *bank)
            for (auto& q : tile) q = static_cast<std::uint8_t>(rng() & 3);
    // Green and blue wrap or run backwards, so that comparing whole colours also notices swapped
    // channels; entry 100 has green 301 - 256 = 45 and blue 155.
    for (std::size_t i = 0; i < 256; i++)
        g.Palette[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 3 + 1),
                        static_cast<std::uint8_t>(255 - i), 0};
    return g;
}

// Every pixel computed on its own, the plain way.
RGBA reference(const board::Board& b, const board::Gfx& g, std::int64_t x, std::int64_t y, bool hud,
               bool field) {
    // A page holds 32 foreground codes per tile row from offset 0 and the background codes, laid
    // out alike, from 0x800.
    const auto& p = b.VRAM[b.Page];
    const std::size_t pb = b.PalBank;
    // Scroll shifts the background alone and wraps at 256 pixels: x = 250 with scroll 8 gives 258
    // & 0xFF = 2, the third pixel of column 0.
    const std::size_t bx = (static_cast<std::size_t>(x) + b.Scroll) & 0xFF;
    const std::size_t row = static_cast<std::size_t>(y) / 8;
    const std::size_t b0 = p[0x800 + row * 32 + bx / 8];
    // The entry is bank * 64 + group * 4 + pixel value. Code 0x45 is in group 2, so value 2 in
    // bank 1 picks 64 + 8 + 2 = 74.
    RGBA c = g.Palette[pb * 64 + (b0 / 32) * 4 + g.BG[b0][(y & 7) * 8 + (bx & 7)]];
    if (hud) c = {0, 0, 0, 255};
    std::size_t f = p[row * 32 + static_cast<std::size_t>(x) / 8];
    // A left-out code is replaced by tile 0 and not skipped, so whatever tile 0 contains is drawn.
    // The random tiles give tile 0 visible pixels, which makes the difference count.
    if (field && x / 8 == 2 && ((f >= 0x01 && f <= 0x2F) || f == 0x7F)) f = 0;
    const std::size_t q = g.FG[f][(y & 7) * 8 + (x & 7)];
    // Foreground colours sit 32 entries above the background's in the same bank. Value 0 is
    // transparent and keeps the colour chosen so far.
    if (q != 0) c = g.Palette[pb * 64 + 32 + (f / 32) * 4 + q];
    return {c.R, c.G, c.B, 255};
}

enum class variant { Full, Field, HUD };

void draw(const board::Board& b, const board::Gfx& g, Image& img, variant v) {
    switch (v) {
        case variant::Full: b.Render(g, img); break;
        case variant::Field: b.RenderField(g, img); break;
        case variant::HUD: b.RenderHUD(g, img); break;
    }
}

// gtest builds a new fixture for each test, so changes to the board, tiles or image do not carry
// over from one test to the next.
class Render : public testing::Test {
protected:
    // Members are initialised in the order they are declared, so this must stay above b, whose
    // initialiser dereferences it.
    std::unique_ptr<assets::ROMs> roms = std::make_unique<assets::ROMs>();
    board::Board b{*roms};
    board::Gfx g = markedGfx(1);
    Image img = video::NewImage(256, 208);

    // Palette entry that drew pixel (x, y) of the last render.
    std::size_t entry(std::int64_t x, std::int64_t y) const { return img.Get(x, y).R; }
};

TEST_F(Render, MatchesThePlainRendererOnRandomState) {
    std::mt19937 rng(7);
    constexpr struct {
        const char* Name;
        variant V;
        bool HUD, Field;
    } variants[] = {{"full", variant::Full, false, false},
                    {"field", variant::Field, false, true},
                    {"hud", variant::HUD, true, false}};
    for (int trial = 0; trial < 24; trial++) {
        g = markedGfx(static_cast<std::uint32_t>(trial + 100));
        for (auto& page : b.VRAM)
            for (auto& byte : page) byte = static_cast<std::uint8_t>(rng());
        // Plenty of the codes the field leaves out, in column 2 and elsewhere.
        for (std::size_t i = 0; i < 64; i++) b.VRAM[trial & 1][(rng() % 26) * 32 + 2 - (i & 1)] = (i & 2) ? 0x7F : 0x2F;
        // This must be the page that received the planted codes above. Page and bank together run
        // through their four combinations every four trials.
        b.Page = static_cast<std::uint8_t>(trial & 1);
        b.PalBank = static_cast<std::uint8_t>((trial >> 1) & 1);
        // The first four trials use 0, 85, 170 and 255, so both ends of the scroll range are
        // certain to be covered; later trials draw it at random.
        b.Scroll = trial < 4 ? static_cast<std::uint8_t>(trial * 255 / 3) : static_cast<std::uint8_t>(rng());
        for (const auto& v : variants) {
            SCOPED_TRACE(std::string(v.Name) + " trial " + std::to_string(trial));
            // The filler's alpha of 0x5A differs from the 255 the model returns, so a pixel the
            // renderer skips fails whatever its colour.
            std::fill(img.Pix.begin(), img.Pix.end(), std::uint8_t{0x5A});  // an earlier picture
            draw(b, g, img, v.V);
            for (std::int64_t y = 0; y < 208; y++)
                for (std::int64_t x = 0; x < 256; x++)
                    ASSERT_EQ(img.Get(x, y), reference(b, g, x, y, v.HUD, v.Field)) << at(x, y);
        }
    }
}

// Background tile codes by column: column 0 is group 1, column 1 group 2,
// column 31 group 3, the rest group 0. Every background pixel has value 1.
TEST_F(Render, ScrollMovesTheBackgroundAndWraps) {
    // With the background all 1 and the foreground transparent, the entry at a pixel is group * 4
    // + 1 and shows which column was fetched.
    for (auto& tile : g.BG) tile.fill(1);
    for (auto& tile : g.FG) tile.fill(0);
    for (std::size_t row = 0; row < 26; row++) {
        // The group is the code shifted right by five: 0x20 gives 1, 0x40 gives 2 and 0x60 gives
        // 3.
        b.VRAM[0][0x800 + row * 32 + 0] = 0x20;
        b.VRAM[0][0x800 + row * 32 + 1] = 0x40;
        b.VRAM[0][0x800 + row * 32 + 31] = 0x60;
    }
    // With scroll 3, screen x = 0 shows background pixel 3: the last five pixels of column 0 fill
    // x 0-4, and its first three come round at x 253-255.
    constexpr struct {
        const char* Name;
        std::uint8_t Scroll;
        std::int64_t From, To;  // x range, inclusive
        std::size_t Group;
    } cases[] = {
        {"no scroll, column 0", 0, 0, 7, 1},
        {"no scroll, column 1", 0, 8, 15, 2},
        {"no scroll, column 31", 0, 248, 255, 3},
        {"scroll 8, column 1 at the left", 8, 0, 7, 2},
        {"scroll 8, column 2 next", 8, 8, 15, 0},
        {"scroll 8, column 31", 8, 240, 247, 3},
        {"scroll 8, column 0 wraps to the right", 8, 248, 255, 1},
        {"scroll 3, column 0's last pixels", 3, 0, 4, 1},
        {"scroll 3, column 1", 3, 5, 12, 2},
        {"scroll 3, column 0's first pixels", 3, 253, 255, 1},
        {"scroll 255, column 31's last pixel", 255, 0, 0, 3},
        {"scroll 255, column 0", 255, 1, 8, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        b.Scroll = c.Scroll;
        b.Render(g, img);
        for (std::int64_t y : {0, 100, 207})
            for (std::int64_t x = c.From; x <= c.To; x++) ASSERT_EQ(entry(x, y), c.Group * 4 + 1) << at(x, y);
    }
}

// The foreground is drawn over the background where its pixel value is not 0;
// the tile code's top three bits pick the colour group in both layers.
TEST_F(Render, LayersGroupsAndTransparency) {
    // The blanket fill has to come first, because the single tiles set below override it.
    for (auto& tile : g.BG) tile.fill(2);
    g.FG[0].fill(0);
    g.BG[0xE3].fill(0);
    g.FG[0xE3] = {};
    // The index is row * 8 + column. The tile is placed at column 4, row 1, so pixel 0 appears at
    // (32, 8) and pixel 9 at (33, 9).
    g.FG[0xE3][0] = 3;  // row 0, column 0
    g.FG[0xE3][9] = 1;  // row 1, column 1
    b.VRAM[0][0x800 + 1 * 32 + 4] = 0xE3;  // background row 1, column 4
    b.VRAM[0][1 * 32 + 4] = 0xE3;          // foreground at the same place
    b.VRAM[0][0x800 + 3 * 32 + 6] = 0x45;  // background group 2, foreground code 0 above it
    // Code 0xE3 is in group 7, whose entries start at 28 within a layer; foreground value 3 is
    // therefore entry 32 + 28 + 3 = 63 in bank 0 and 127 in bank 1.
    constexpr struct {
        const char* Name;
        std::int64_t X, Y;
        std::size_t Bank0, Bank1;  // palette entries
    } cases[] = {
        {"foreground value 3, group 7", 32, 8, 32 + 28 + 3, 64 + 32 + 28 + 3},
        {"foreground value 1, group 7", 33, 9, 32 + 28 + 1, 64 + 32 + 28 + 1},
        {"transparent, background value 0 of group 7", 34, 8, 28, 64 + 28},
        {"background group 2 under an empty tile", 50, 24, 8 + 2, 64 + 8 + 2},
        {"background code 0", 0, 0, 2, 64 + 2},
    };
    // Nothing but the bank changes between the two passes, so each expected entry moves by exactly
    // 64.
    for (std::uint8_t bank : {0, 1}) {
        b.PalBank = bank;
        b.Render(g, img);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (bank ? ", bank 1" : ", bank 0"));
            EXPECT_EQ(entry(c.X, c.Y), bank ? c.Bank1 : c.Bank0);
        }
    }
}

TEST_F(Render, PaletteBankPicksTheEntriesUsed) {
    std::mt19937 rng(3);
    for (auto& page : b.VRAM)
        for (auto& byte : page) byte = static_cast<std::uint8_t>(rng());
    for (std::uint8_t bank : {0, 1}) {
        SCOPED_TRACE(bank ? "bank 1" : "bank 0");
        b.PalBank = bank;
        b.Render(g, img);
        // The picture has 53,248 pixels of random codes, and the seeds for video memory and tiles
        // are fixed, so an exact count of the entries reached can be demanded.
        std::array<bool, 256> used{};
        for (std::int64_t y = 0; y < 208; y++)
            for (std::int64_t x = 0; x < 256; x++) used[entry(x, y)] = true;
        std::size_t n = 0;
        for (std::size_t i = 0; i < 256; i++) {
            if (!used[i]) continue;
            n++;
            EXPECT_EQ(i / 64, bank) << "entry " << i;
        }
        // Foreground value 0 never picks its entry: 64 less the 8 of those.
        EXPECT_EQ(n, 56u);
    }
}

// Tile 0 of the foreground is empty; every other foreground tile is solid
// value 3, over a background of value 1. A code the field leaves out shows
// the background.
TEST_F(Render, FieldLeavesOutScoreCodesOfColumnTwo) {
    for (auto& tile : g.BG) tile.fill(1);
    for (auto& tile : g.FG) tile.fill(3);
    g.FG[0].fill(0);
    // The cases straddle the limits of the hidden codes, 0x2F against 0x30 and 0x7F against 0x7E
    // and 0x80, and try hidden codes in columns where they must still show.
    constexpr struct {
        const char* Name;
        std::uint8_t Code;
        std::size_t Column;
        bool Hidden;
    } cases[] = {
        {"0x01", 0x01, 2, true},   {"0x25", 0x25, 2, true},   {"0x2F", 0x2F, 2, true},
        {"0x7F", 0x7F, 2, true},   {"0x30", 0x30, 2, false},  {"0x7E", 0x7E, 2, false},
        {"0x80", 0x80, 2, false},  {"0xFF", 0xFF, 2, false},  {"0x25 in column 1", 0x25, 1, false},
        {"0x25 in column 3", 0x25, 3, false}, {"0x7F in column 31", 0x7F, 31, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Clearing the page removes the previous case's codes and sets the background codes to 0,
        // so the background is entry 0 * 4 + 1 = 1, the value expected for a hidden tile.
        b.VRAM[0] = {};
        // These rows are the ones the sampled lines fall in: y 0 and 7 in row 0, y 100 in row 12
        // and y 207 in row 25.
        for (std::size_t row : {0u, 12u, 25u}) b.VRAM[0][row * 32 + c.Column] = c.Code;
        // For code 0x7F this is 32 + 3 * 4 + 3 = 47, far from the background's 1.
        const std::size_t shown = 32 + (c.Code >> 5) * 4 + 3;
        for (variant v : {variant::Full, variant::Field}) {
            draw(b, g, img, v);
            // The full render draws the same codes, so a tile missing there fails as well.
            const bool hidden = c.Hidden && v == variant::Field;
            for (std::int64_t y : {0, 7, 100, 207})
                for (std::int64_t x = 0; x < 8; x++)
                    ASSERT_EQ(entry(static_cast<std::int64_t>(c.Column) * 8 + x, y), hidden ? 1u : shown)
                        << (v == variant::Field ? "field " : "full ") << at(x, y);
        }
    }
}

TEST_F(Render, HUDIsTheForegroundOverBlack) {
    std::mt19937 rng(5);
    // The random bytes fill the background half of the page too, so any of it leaking into the HUD
    // would show up in place of black.
    for (auto& byte : b.VRAM[0]) byte = static_cast<std::uint8_t>(rng());
    b.RenderHUD(g, img);
    std::int64_t black = 0;
    for (std::int64_t y = 0; y < 208; y++) {
        for (std::int64_t x = 0; x < 256; x++) {
            const std::size_t f = b.VRAM[0][static_cast<std::size_t>(y / 8 * 32 + x / 8)];
            const std::uint8_t q = g.FG[f][static_cast<std::size_t>((y & 7) * 8 + (x & 7))];
            if (q == 0) {
                // The whole colour is compared because palette entry 0 also has red 0; entry()
                // could not tell it from black.
                ASSERT_EQ(img.Get(x, y), (RGBA{0, 0, 0, 255})) << at(x, y);
                black++;
            } else {
                ASSERT_EQ(entry(x, y), 32 + (f >> 5) * 4 + q) << at(x, y);
            }
        }
    }
    // Guards against a run with hardly any transparent pixels, where the black branch would prove
    // little; about a quarter of the 53,248 pixels should be value 0.
    EXPECT_GT(black, 1000);
}

// The renderer writes image coordinates 0-255 x 0-207 of whatever image it
// gets, and leaves an image that cannot hold them alone.
TEST_F(Render, ImageRectangles) {
    // With its origin at (-3, -2) this image spans x -3 to 296 and y -2 to 217, leaving a border
    // on all four sides of the drawn area that must stay untouched.
    Image big = video::NewImage(300, 220);
    big.X = -3;
    big.Y = -2;
    b.VRAM[0].fill(0x21);
    b.Render(g, big);
    for (std::int64_t y = -2; y < 218; y++) {
        for (std::int64_t x = -3; x < 297; x++) {
            const bool inside = x >= 0 && x < 256 && y >= 0 && y < 208;
            if (inside)
                ASSERT_EQ(big.Get(x, y), reference(b, g, x, y, false, false)) << at(x, y);
            else
                ASSERT_EQ(big.Get(x, y), RGBA{}) << at(x, y);
        }
    }
    // One column too narrow: nothing may be drawn, not even the part that would fit.
    Image small = video::NewImage(255, 208);
    b.Render(g, small);
    EXPECT_EQ(small.Pix, video::NewImage(255, 208).Pix);
    Image offset = video::NewImage(256, 208);
    // The size is right but the image now covers x 1-256 and lacks column 0, so a check of width
    // and height alone would not be enough.
    offset.X = 1;
    b.Render(g, offset);
    EXPECT_EQ(offset.Pix, video::NewImage(256, 208).Pix);
}

// ---- rotation ----

RGBA sourcePixel(std::int64_t x, std::int64_t y) {
    // Red and green hold the position, which makes every pixel of a 256 x 208 source unique; blue
    // takes the ninth bits, 0 at that size. An alpha other than 255 shows that rotation copies it
    // unchanged.
    return {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(x >> 8 | y >> 8 << 1), 0x77};
}

TEST(Rotate, QuarterTurnClockwise) {
    Image src = video::NewImage(256, 208);
    for (std::int64_t y = 0; y < 208; y++)
        for (std::int64_t x = 0; x < 256; x++) src.Set(x, y, sourcePixel(x, y));
    Image dst = video::NewImage(208, 256);
    board::Rotate(src, dst);
    // Source (x, y) lands at (207 - y, x), so the top right corner (255, 0) goes to (207, 255).
    constexpr struct {
        const char* Name;
        std::int64_t SX, SY, DX, DY;
    } corners[] = {
        {"top left goes to top right", 0, 0, 207, 0},
        {"bottom right goes to bottom left", 255, 207, 0, 255},
        {"top right goes to bottom right", 255, 0, 207, 255},
        {"bottom left goes to top left", 0, 207, 0, 0},
    };
    for (const auto& c : corners) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(dst.Get(c.DX, c.DY), sourcePixel(c.SX, c.SY));
    }
    // The same mapping read backwards: destination (x, y) comes from source (y, 207 - x), so (0,
    // 0) is filled from (0, 207).
    for (std::int64_t y = 0; y < 256; y++)
        for (std::int64_t x = 0; x < 208; x++) ASSERT_EQ(dst.Get(x, y), sourcePixel(y, 207 - x)) << at(x, y);
}

TEST(Rotate, LeavesTooSmallImagesAlone) {
    Image src = video::NewImage(256, 208);
    // A non-zero source makes any pixel copied into the blank destination visible.
    src.Pix.assign(src.Pix.size(), 0xEE);
    // One column short of the 208 a turned picture needs.
    Image narrow = video::NewImage(207, 256);
    board::Rotate(src, narrow);
    EXPECT_EQ(narrow.Pix, video::NewImage(207, 256).Pix);
    Image dst = video::NewImage(208, 256);
    Image shortSrc = video::NewImage(256, 207);
    board::Rotate(shortSrc, dst);
    EXPECT_EQ(dst.Pix, video::NewImage(208, 256).Pix);
}

}  // namespace
