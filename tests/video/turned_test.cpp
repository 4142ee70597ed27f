// The landscape frame drawn straight from video RAM, turned as it goes,
// against the plain way: render the field and the HUD, turn both, compose.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>

#include "board/board.h"
#include "board/gfx.h"
#include "video/video.h"

namespace {

using video::Image;
using video::RGBA;

constexpr RGBA leftover{9, 9, 9, 9};  // what an earlier draw left in the frame

struct machine {
    std::unique_ptr<assets::ROMs> roms = std::make_unique<assets::ROMs>();
    std::unique_ptr<board::Board> b = std::make_unique<board::Board>(*roms);
    board::Gfx g;

    explicit machine(std::uint32_t seed) {
        std::mt19937 rng(seed);
        for (auto& byte : roms->BG) byte = static_cast<std::uint8_t>(rng());
        for (auto& byte : roms->FG) byte = static_cast<std::uint8_t>(rng());
        for (auto& byte : roms->PROM) byte = static_cast<std::uint8_t>(rng());
        g = board::NewGfx(roms->BG, roms->FG, roms->PROM);
        for (auto& page : b->VRAM)
            for (auto& byte : page) byte = static_cast<std::uint8_t>(rng());
    }
};

// The frame as Landscape composes it from the two turned portrait pictures.
Image plain(const board::Board& b, const board::Gfx& g) {
    Image raw = video::NewImage(256, 208), field = video::NewImage(208, 256), hud = video::NewImage(208, 256);
    b.RenderField(g, raw);
    board::Rotate(raw, field);
    b.RenderHUD(g, raw);
    board::Rotate(raw, hud);
    Image land = video::NewImage(426, 240);
    video::Landscape(land, field, hud);
    return land;
}

// The same frame as a landscape tick draws it: the panels' background, then
// the game's part straight from video RAM.
Image direct(const board::Board& b, const board::Gfx& g) {
    Image land = video::NewImage(426, 240);
    video::Fill(land, 0, 0, 426, 240, leftover);
    video::Panels(land);
    board::RenderLandscape(b, g, land);
    return land;
}

void expectSame(const Image& got, const Image& want) {
    ASSERT_EQ(got.Pix.size(), want.Pix.size());
    for (std::int64_t y = 0; y < want.H; y++)
        for (std::int64_t x = 0; x < want.W; x++)
            ASSERT_EQ(got.Get(x, y), want.Get(x, y)) << "first difference at (" << x << ", " << y << ")";
}

struct turnCase {
    const char* Name;
    std::uint32_t Seed;
    std::uint8_t Scroll, PalBank, Page;
};

// Scrolls on and off tile edges and across the wrap, both palette banks and
// both pages, over random tiles, colours and video RAM; random video RAM puts
// the field's hidden score codes in the third tile row now and then.
constexpr turnCase turnCases[] = {
    {"unscrolled, bank 0, page 0", 1, 0, 0, 0},
    {"scrolled inside a tile", 2, 3, 0, 0},
    {"scrolled by a whole tile", 3, 8, 1, 0},
    {"scrolled to the wrap", 4, 255, 1, 1},
    {"page 1 shown", 5, 93, 0, 1},
    {"bank and page read from their low bit", 6, 130, 2, 3},
    {"another set of tiles", 7, 17, 1, 1},
    {"and another", 8, 200, 0, 0},
};

TEST(RenderLandscape, MatchesTheComposedFrame) {
    for (const turnCase& c : turnCases) {
        SCOPED_TRACE(c.Name);
        machine m(c.Seed);
        m.b->Scroll = c.Scroll;
        m.b->PalBank = c.PalBank;
        m.b->Page = c.Page;
        expectSame(direct(*m.b, m.g), plain(*m.b, m.g));
    }
}

// Every score code the field hides, and its neighbours that it keeps, in
// every place of the third tile row.
TEST(RenderLandscape, HidesTheFieldsScoreCodes) {
    for (unsigned code : {0x00u, 0x01u, 0x2Fu, 0x30u, 0x7Eu, 0x7Fu, 0x80u, 0xFFu}) {
        SCOPED_TRACE(code);
        machine m(code + 100);
        for (std::size_t row = 0; row < 26; row++) m.b->VRAM[0][row * 32 + 2] = static_cast<std::uint8_t>(code);
        expectSame(direct(*m.b, m.g), plain(*m.b, m.g));
    }
}

// Tiles and palette changed by hand after NewGfx are drawn once the columns
// are built again; a palette of transparent black stays opaque black.
TEST(RenderLandscape, DrawsFromColumnsBuiltAgain) {
    machine m(9);
    for (auto& c : m.g.Palette) c = {};
    m.g.Palette[32 + 1] = {200, 100, 50, 0};
    m.g.FG[0x21].fill(1);
    m.b->VRAM[0].fill(0x21);
    board::BuildColumns(m.g);
    expectSame(direct(*m.b, m.g), plain(*m.b, m.g));
    EXPECT_EQ(direct(*m.b, m.g).Get(video::FieldX, 0), (RGBA{200, 100, 50, 255}));
}

TEST(RenderLandscape, LeavesWhatItCannotDrawAlone) {
    machine m(10);
    struct {
        const char* Name;
        bool Columns;
        std::int64_t W, H;
    } cases[] = {
        {"columns never built", false, 426, 240},
        {"frame too narrow", true, 425, 240},
        {"frame too short", true, 426, 239},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        board::Gfx g = m.g;
        if (!c.Columns) g.Columns.clear();
        Image land = video::NewImage(c.W, c.H);
        video::Fill(land, 0, 0, c.W, c.H, leftover);
        const Image before = land;
        board::RenderLandscape(*m.b, g, land);
        EXPECT_TRUE(land.Pix == before.Pix);
    }
}

}  // namespace
