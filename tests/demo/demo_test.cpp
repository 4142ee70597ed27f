#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <memory>
#include <cstdint>
#include <functional>
#include <tuple>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "asm85/asm85.h"
#include "assets/zip.h"
#include "board/board.h"
#include "support/file_bytes.h"

namespace {

struct RomFile {
    const char* Name;
    std::size_t Size;
};

// The fourteen files of a ROM set, in the order they fill the set.
constexpr RomFile romFiles[] = {
    {"ic45", 2048},         {"ic46", 2048},         {"ic47", 2048},      {"ic48", 2048},
    {"h5ic49.5a", 2048},    {"h6ic50.6a", 2048},    {"h7ic51.7a", 2048}, {"h8ic52.8a", 2048},
    {"ic23.3d", 2048},      {"ic24.4d", 2048},      {"b1ic39.3b", 2048}, {"b2ic40.4b", 2048},
    {"mmi6301.ic40", 256},  {"mmi6301.ic41", 256},
};

std::vector<std::uint8_t> readFile(const std::string& path) { return testfs::ReadByteValues(path); }

// The built set, and the symbols of the program assembled from its source.
struct Demo {
    assets::ROMs Roms;
    asm85::Result Program;
    std::string Problem;  // empty when everything loaded
};

const Demo& demo() {
    static const Demo d = [] {
        Demo d;
        std::uint8_t* dst[] = {d.Roms.Main.data(), d.Roms.BG.data(), d.Roms.FG.data(), d.Roms.PROM.data()};
        std::size_t at = 0;
        for (std::size_t i = 0; i < std::size(romFiles); i++) {
            auto bytes = readFile(std::string(DEMO_OUT) + "/" + romFiles[i].Name);
            if (bytes.size() != romFiles[i].Size) d.Problem += std::string(romFiles[i].Name) + " has the wrong size; ";
            bytes.resize(romFiles[i].Size);
            // 8 program files, then the halves of BG, FG and PROM
            const std::size_t which = i < 8 ? 0 : 1 + (i - 8) / 2;
            const std::size_t off = i < 8 ? i * 2048 : ((i - 8) % 2) * romFiles[i].Size;
            std::copy(bytes.begin(), bytes.end(), dst[which] + off);
            at++;
        }
        asm85::Options opt;
        opt.Base = 0;
        opt.Size = 16384;
        d.Program = asm85::Assemble(std::string(DEMO_SRC) + "/src/main.asm", opt);
        if (!d.Program.Ok()) d.Problem += d.Program.Errors[0];
        return d;
    }();
    return d;
}

// Bits of the input byte; the byte is active low.
constexpr std::uint8_t Coin = 0x01, Start = 0x02, Fire = 0x10, Right = 0x20, Left = 0x40, Shield = 0x80;

class Cabinet : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(demo().Problem, "");
        b = std::make_unique<board::Board>(demo().Roms);
    }

    // Address of a label of the program (labels are not case-sensitive).
    std::uint16_t sym(std::string name) const {
        for (auto& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        auto it = demo().Program.Symbols.find(name);
        EXPECT_NE(it, demo().Program.Symbols.end()) << name;
        return it == demo().Program.Symbols.end() ? 0 : static_cast<std::uint16_t>(it->second);
    }
    // Work RAM of page 0, where the game keeps its state.
    std::uint8_t& ram(const char* name, int offset = 0) { return b->VRAM[0][(sym(name) + offset) & 0x0FFF]; }
    std::uint8_t& ram(std::uint16_t addr) { return b->VRAM[0][addr & 0x0FFF]; }

    void run(int frames, std::uint8_t held = 0) {
        for (int i = 0; i < frames; i++) {
            b->In0 = static_cast<std::uint8_t>(~held);
            if (hook) {
                b->RunFrameTraced(hook);
            } else {
                b->RunFrame();
            }
        }
        b->In0 = 0xFF;
    }
    // When set, called with the processor's PC before every step.
    std::function<void(std::uint16_t)> hook;
    // Holds the controls for a few frames, then lets go for a few.
    void press(std::uint8_t bits) {
        run(3, bits);
        run(3);
    }
    // Runs until cond holds; false if it does not within limit frames.
    bool runUntil(const std::function<bool()>& cond, int limit, std::uint8_t held = 0) {
        for (int i = 0; i < limit; i++) {
            if (cond()) return true;
            run(1, held);
        }
        return cond();
    }
    // Foreground tile at portrait column x, row y of a page.
    std::uint8_t tile(int page, int x, int y) const { return b->VRAM[static_cast<std::size_t>(page)][static_cast<std::size_t>((25 - x) * 32 + y)]; }

    // From power-on through coin and start to the end of "GET READY".
    void startGame() {
        run(60);
        press(Coin);
        press(Start);
        ASSERT_TRUE(runUntil([&] { return ram("gameState") == 1; }, 400));
    }
    int score() { return ram(0x4381) << 16 | ram(0x4382) << 8 | ram(0x4383); }

    std::unique_ptr<board::Board> b;
};

TEST(DemoSet, ZipHoldsTheFourteenFiles) {
    assets::FileSource file(std::string(DEMO_OUT) + "/quelbar-demo.zip");
    ASSERT_TRUE(file.Ok());
    assets::ZipReader z;
    ASSERT_EQ(z.Open(file), assets::ZipError::None) << z.Text();
    std::map<std::string, std::size_t> sizes;
    assets::ZipEntry e;
    std::vector<std::uint8_t> data;
    while (z.Next(e)) {
        EXPECT_TRUE(z.Read(e, data)) << e.Name;
        sizes[e.Name] = data.size();
    }
    ASSERT_EQ(z.Error(), assets::ZipError::None) << z.Text();
    ASSERT_EQ(sizes.size(), std::size(romFiles));
    for (const auto& f : romFiles) {
        SCOPED_TRACE(f.Name);
        ASSERT_TRUE(sizes.contains(f.Name));
        EXPECT_EQ(sizes[f.Name], f.Size);
    }
}

TEST(DemoSet, ProgramFilesAreTheSourceInAddressOrder) {
    ASSERT_EQ(demo().Problem, "");
    const auto& bin = demo().Program.Binary;
    ASSERT_EQ(bin.size(), 16384u);
    EXPECT_TRUE(std::equal(bin.begin(), bin.end(), demo().Roms.Main.begin()));
}

TEST_F(Cabinet, TitleScreenIsDrawnInPageOne) {
    run(60);
    EXPECT_EQ(b->Page, 1);
    EXPECT_EQ(b->PalBank, 1);
    int fg = 0, bg = 0;
    for (int i = 0; i < 0x340; i++) fg += b->VRAM[1][static_cast<std::size_t>(i)] != 0;
    for (int i = 0x800; i < 0xB40; i++) bg += b->VRAM[1][static_cast<std::size_t>(i)] != 0;
    EXPECT_GT(fg, 150);
    EXPECT_GT(bg, 20);
    // The score rows: "SCORE" label in the accent font, score digits below.
    EXPECT_EQ(tile(1, 1, 0), 0x40 + 0x1D);  // 'S'
    for (int x = 1; x <= 6; x++) EXPECT_EQ(tile(1, x, 1), 0x01) << x;  // '0'
    // The background moves.
    const std::uint8_t s = b->Scroll;
    run(4);
    EXPECT_NE(b->Scroll, s);
}

TEST_F(Cabinet, CoinsAndSwitches) {
    struct Case {
        const char* Name;
        std::uint8_t DSW0;
        int Coins;
        bool Plays;
        int Lives;
    };
    constexpr Case cases[] = {
        {"no coin, no game", 0x60, 0, false, 0},
        {"one coin, three ships", 0x60, 1, true, 3},
        {"lives switches at 3: six ships", 0x63, 1, true, 6},
        {"lives switches at 1: four ships", 0x61, 1, true, 4},
        {"two coins a credit: one is not enough", 0x70, 1, false, 0},
        {"two coins a credit: two are", 0x70, 2, true, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        b = std::make_unique<board::Board>(demo().Roms);
        b->DSW0 = c.DSW0;
        run(60);
        for (int i = 0; i < c.Coins; i++) press(Coin);
        press(Start);
        run(5);
        EXPECT_EQ(ram(0x43A2), c.Plays ? 1 : 0);
        EXPECT_EQ(b->Page, c.Plays ? 0 : 1);
        if (c.Plays) {
            EXPECT_EQ(ram(0x4390), c.Lives);
            EXPECT_EQ(b->Snd.B >> 6, 1);  // the start tune
        }
    }
}

TEST_F(Cabinet, PlayScreenShowsShipGroundAndScoreRows) {
    startGame();
    const int x = ram("plX");
    EXPECT_EQ(b->Page, 0);
    EXPECT_EQ(b->PalBank, 0);
    EXPECT_EQ(tile(0, x, 29), 0x80);
    EXPECT_EQ(tile(0, x + 1, 29), 0x81);
    EXPECT_EQ(tile(0, x, 30), 0x82);
    EXPECT_EQ(tile(0, x + 1, 30), 0x83);
    for (int col = 0; col < 26; col++) EXPECT_EQ(tile(0, col, 31), 0xE0) << col;
    EXPECT_EQ(tile(0, 1, 0), 0x40 + 0x1D);
    // Row 2 keeps to the score-row font, which the landscape view lifts out
    // of the field: codes 01-2F only.
    for (int col = 0; col < 26; col++) {
        const int t = tile(0, col, 2);
        EXPECT_TRUE(t == 0 || (t >= 0x01 && t <= 0x2F)) << col << ": " << t;
    }
}

TEST_F(Cabinet, ShipMovesAndStopsAtTheEdges) {
    startGame();
    const int x0 = ram("plX");
    run(1, Left);
    EXPECT_EQ(ram("plX"), x0 - 1);  // the first step comes at once
    run(200, Left);
    EXPECT_EQ(ram("plX"), 0);
    run(200, Right);
    EXPECT_EQ(ram("plX"), 24);  // the ship is two columns wide
}

TEST_F(Cabinet, ScoreRisesAfterAHit) {
    startGame();
    run(1);
    // An enemy straight above the ship, told not to move for a while.
    const std::uint16_t e = sym("ENEMIES");
    for (int i = 0; i < 8 * 8; i++) ram(static_cast<std::uint16_t>(e + i)) = 0;
    ram(e + 0) = 1;              // alive
    ram(e + 1) = ram("plX");     // column
    ram(e + 2) = 20;             // row
    ram(e + 3) = 1;              // type: 20 points
    ram(e + 4) = 255;            // step timer
    ASSERT_EQ(score(), 0);
    press(Fire);
    ASSERT_TRUE(runUntil([&] { return score() != 0; }, 60));
    EXPECT_EQ(score(), 0x000020);
    EXPECT_EQ(ram(e), 2);  // breaking up
}

TEST_F(Cabinet, CollisionCostsAShipAndFlashes) {
    startGame();
    const int lives = ram(0x4390);
    const std::uint16_t e = sym("ENEMIES");
    ram(e + 0) = 1;
    ram(e + 1) = ram("plX");
    ram(e + 2) = 29;
    ram(e + 4) = 255;
    run(1);
    EXPECT_EQ(ram(0x4390), lives - 1);
    run(1);
    EXPECT_EQ(b->PalBank, 1);  // the hit flash uses the other palette bank
    EXPECT_EQ(b->Page, 0);
    ASSERT_TRUE(runUntil([&] { return b->PalBank == 0; }, 30));
    // The next ship comes shielded.
    ASSERT_TRUE(runUntil([&] { return ram("gameState") == 1; }, 300));
    EXPECT_GT(ram("plShield"), 0);
}

TEST_F(Cabinet, ShieldSavesTheShip) {
    startGame();
    const int lives = ram(0x4390);
    press(Shield);
    ASSERT_GT(ram("plShield"), 0);
    const std::uint16_t e = sym("ENEMIES");
    ram(e + 0) = 1;
    ram(e + 1) = ram("plX");
    ram(e + 2) = 30;
    ram(e + 4) = 255;
    run(2);
    EXPECT_EQ(ram(0x4390), lives);
    EXPECT_EQ(ram(e), 2);  // the enemy broke up on the shield
    EXPECT_EQ(score(), 0x000010);
}

TEST_F(Cabinet, MothershipIsAnnouncedAndCanBeShot) {
    startGame();
    ram("motherT") = 1;
    ram("motherT", 1) = 0;
    run(2);
    EXPECT_EQ(b->Snd.B >> 6, 2);
    ASSERT_EQ(ram("mother"), 1);
    // Put it right above the ship and fire.
    ram("mother", 1) = static_cast<std::uint8_t>(ram("plX") - 1);
    ram("mother", 2) = 0;    // not moving
    ram("mother", 3) = 255;
    press(Fire);
    ASSERT_TRUE(runUntil([&] { return score() != 0; }, 80));
    EXPECT_GE(score(), 0x000100);
    EXPECT_LE(score(), 0x000300);
    EXPECT_EQ(score() & 0xFF, 0);
    EXPECT_EQ(b->Snd.B >> 6, 0);
}

TEST_F(Cabinet, MothershipLeavesAndItsTuneStops) {
    startGame();
    ram("motherT") = 1;
    ram("motherT", 1) = 0;
    run(2);
    ASSERT_EQ(ram("mother"), 1);
    ASSERT_TRUE(runUntil([&] { return ram("mother") == 0; }, 200));
    EXPECT_EQ(b->Snd.B >> 6, 0);
}

TEST_F(Cabinet, LastShipLostEndsTheGameAndTheTitleReturns) {
    startGame();
    const std::uint16_t e = sym("ENEMIES");
    // Score something first, so there is a high score to keep.
    ram(e + 0) = 1;
    ram(e + 1) = ram("plX");
    ram(e + 2) = 18;
    ram(e + 3) = 2;
    ram(e + 4) = 255;
    press(Fire);
    ASSERT_TRUE(runUntil([&] { return score() == 0x30; }, 60));
    while (ram(0x4390) > 0) {
        ASSERT_TRUE(runUntil([&] { return ram("gameState") == 1 && ram("plShield") == 0; }, 400));
        ram(e + 0) = 1;
        ram(e + 1) = ram("plX");
        ram(e + 2) = 29;
        ram(e + 4) = 255;
        run(1);
    }
    ASSERT_TRUE(runUntil([&] { return (b->Snd.B >> 6) == 3; }, 300));  // the game-over tune
    EXPECT_EQ(ram(0x43A2), 1);  // still in play while "GAME OVER" shows
    const int final = score();
    EXPECT_GE(final, 0x30);
    ASSERT_TRUE(runUntil([&] { return b->Page == 1; }, 400));
    EXPECT_EQ(ram(0x43A2), 0);
    EXPECT_EQ(ram("hiscore") << 16 | ram("hiscore", 1) << 8 | ram("hiscore", 2), final);
    run(5);
    // The title screen's HI-SCORE shows it: digit d is tile d + 1.
    EXPECT_EQ(tile(1, 14, 1), ((final >> 4) & 0xF) + 1);
    EXPECT_EQ(tile(1, 13, 1), ((final >> 8) & 0xF) + 1);
}

// Everything the future of a run depends on, compared field by field: the
// processor, both pages, the video and input registers, frame timing and
// the sound registers as the voices see them.
void expectSameMachine(const board::Board& x, const board::Board& y) {
    const i8085::CPU &p = x.CPU, &q = y.CPU;
    EXPECT_EQ(std::tie(p.A, p.F, p.B, p.C, p.D, p.E, p.H, p.L), std::tie(q.A, q.F, q.B, q.C, q.D, q.E, q.H, q.L));
    EXPECT_EQ(std::tie(p.SP, p.PC, p.IE, p.IM, p.Halted, p.Cycles), std::tie(q.SP, q.PC, q.IE, q.IM, q.Halted, q.Cycles));
    EXPECT_TRUE(x.VRAM == y.VRAM);
    EXPECT_EQ(std::tie(x.Page, x.In0, x.DSW0, x.PalBank, x.Scroll, x.line, x.Frames, x.FrameStart),
              std::tie(y.Page, y.In0, y.DSW0, y.PalBank, y.Scroll, y.line, y.Frames, y.FrameStart));
    EXPECT_EQ(std::tie(x.Snd.A, x.Snd.B, x.Snd.la, x.Snd.lb), std::tie(y.Snd.A, y.Snd.B, y.Snd.la, y.Snd.lb));
}

// A copy of the board is a snapshot: taken anywhere in a game (during a
// tune, an effect, a coin), it runs on exactly as the original does, to the
// last byte of RAM and the last bit of every sample.
TEST_F(Cabinet, ACopyRunsOnExactlyAsTheOriginal) {
    startGame();
    const std::uint8_t moves[] = {Left, Left | Fire, Right | Shield, Right | Fire, Fire, 0, Coin, Shield | Left};
    std::vector<float> sa(8192), sb(8192);
    for (int k = 0; k < 4; k++) {
        run(37 * k + 11, moves[k]);
        board::Board copy = *b;
        for (int f = 0; f < 240; f++) {
            const auto in = static_cast<std::uint8_t>(~moves[(f / 15) % std::size(moves)]);
            b->In0 = in;
            copy.In0 = in;
            b->RunFrame();
            copy.RunFrame();
            const std::size_t na = b->DrainSamples(sa), nb = copy.DrainSamples(sb);
            ASSERT_EQ(na, nb) << "frame " << f;
            ASSERT_EQ(std::memcmp(sa.data(), sb.data(), na * sizeof(float)), 0) << "frame " << f;
        }
        SCOPED_TRACE(k);
        expectSameMachine(*b, copy);
    }
}

// Every tile map change of a frame happens in vertical blank, and the
// program keeps up with one update per frame even in a busy game.
TEST_F(Cabinet, DrawingHappensInBlankingOncePerFrame) {
    startGame();
    const std::uint16_t drawAt = sym("DRAWFRAME"), doneAt = sym("AFTERDRAW");
    std::vector<std::int64_t> starts, ends;
    std::uint64_t frame = 0;
    std::int64_t worst = 0;
    std::uint64_t began = 0;
    hook = [&](std::uint16_t pc) {
        if (pc == drawAt) {
            starts.push_back(b->line);
            began = b->CPU.Cycles;
        }
        if (pc == doneAt) {
            ends.push_back(b->line);
            worst = std::max(worst, static_cast<std::int64_t>(b->CPU.Cycles - began));
        }
    };
    // Fire, shield and wander for half a minute while the waves come.
    const std::uint8_t moves[] = {Left, Left | Fire, Right, Right | Fire, Fire, 0, Shield, Right};
    for (frame = 0; frame < 1800; frame++) {
        const std::size_t before = starts.size();
        run(1, moves[(frame / 20) % std::size(moves)] & ((frame % 4) < 2 ? 0xFF : ~Fire));
        ASSERT_EQ(starts.size(), before + 1) << "frame " << frame;
        EXPECT_GE(starts.back(), 208) << "frame " << frame;
        EXPECT_GE(ends.back(), 208) << "frame " << frame;
        if (ram(0x43A2) != 1) break;
    }
    EXPECT_LT(worst, 8448) << frame;  // the 48 blanking lines
    RecordProperty("WorstDrawCycles", static_cast<int>(worst));
}

}  // namespace
