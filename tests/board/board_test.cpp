#include "board/board.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "board/gfx.h"
#include "video/image.h"

namespace {

// A ROM set whose program is the given bytes at address 0; the rest is zero (NOP).
std::unique_ptr<assets::ROMs> romWith(std::initializer_list<std::uint8_t> program) {
    auto r = std::make_unique<assets::ROMs>();
    std::size_t i = 0;
    for (auto b : program) r->Main[i++] = b;
    return r;
}

std::uint8_t read(board::Board& b, std::uint16_t a) { return b.Read(a); }
void write(board::Board& b, std::uint16_t a, std::uint8_t v) { b.Write(a, v); }

TEST(Board, PowerUpState) {
    auto rom = romWith({});
    board::Board b(*rom);
    EXPECT_EQ(b.In0, 0xFF);
    EXPECT_EQ(b.DSW0, 0x60);
    EXPECT_EQ(b.CPU.PC, 0);
    EXPECT_EQ(b.CPU.IM, 7);
    EXPECT_EQ(b.FrameStart, 0u);
    EXPECT_EQ(read(b, 0x7000), 0xFF);
    b.line = 0;
    EXPECT_EQ(read(b, 0x7800), 0xE0);  // 0x60 with the picture-lines bit set
}

TEST(Board, ReadMap) {
    auto rom = romWith({});
    rom->Main[0x0000] = 0x11;
    rom->Main[0x3FFF] = 0x22;
    board::Board b(*rom);
    b.VRAM[0][0x000] = 0x33;
    b.VRAM[0][0xFFF] = 0x44;
    b.VRAM[1][0x000] = 0x55;
    b.In0 = 0xA5;
    b.DSW0 = 0x0F;
    b.line = 100;
    struct Case {
        const char* Name;
        std::uint16_t Addr;
        std::uint8_t Want;
    };
    constexpr Case cases[] = {
        {"rom start", 0x0000, 0x11},     {"rom end", 0x3FFF, 0x22},
        {"vram start", 0x4000, 0x33},    {"vram end", 0x4FFF, 0x44},
        {"page register", 0x5000, 0xFF}, {"scroll register", 0x5800, 0xFF},
        {"sound A", 0x6000, 0xFF},       {"sound B", 0x6800, 0xFF},
        {"gap before inputs", 0x6FFF, 0xFF},
        {"inputs start", 0x7000, 0xA5},  {"inputs end", 0x73FF, 0xA5},
        {"gap after inputs", 0x7400, 0xFF},
        {"switches start", 0x7800, 0x8F}, {"switches end", 0x7BFF, 0x8F},
        {"above switches", 0x7C00, 0xFF}, {"top", 0xFFFF, 0xFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(read(b, c.Addr), c.Want);
    }
}

TEST(Board, WriteMap) {
    auto rom = romWith({});
    struct Case {
        const char* Name;
        std::uint16_t Addr;
        std::uint8_t V;
        std::uint8_t Page, PalBank, Scroll, SndA, SndB;
        std::int64_t VramIndex;  // -1: no video RAM byte may change
    };
    constexpr Case cases[] = {
        {"rom ignored", 0x2000, 0x5A, 0, 0, 0, 0, 0, -1},
        {"vram", 0x4123, 0x5A, 0, 0, 0, 0, 0, 0x123},
        {"page and bank", 0x53FF, 0x03, 1, 1, 0, 0, 0, -1},
        {"bank only", 0x5000, 0x02, 0, 1, 0, 0, 0, -1},
        {"high bits ignored", 0x5000, 0xFC, 0, 0, 0, 0, 0, -1},
        {"unmapped 5400", 0x5400, 0x03, 0, 0, 0, 0, 0, -1},
        {"scroll", 0x5BFF, 0x5A, 0, 0, 0x5A, 0, 0, -1},
        {"unmapped 5C00", 0x5C00, 0x5A, 0, 0, 0, 0, 0, -1},
        {"sound A", 0x63FF, 0x5A, 0, 0, 0, 0x5A, 0, -1},
        {"unmapped 6400", 0x6400, 0x5A, 0, 0, 0, 0, 0, -1},
        {"sound B", 0x6800, 0x5A, 0, 0, 0, 0, 0x5A, -1},
        {"unmapped 6C00", 0x6C00, 0x5A, 0, 0, 0, 0, 0, -1},
        {"inputs are read-only", 0x7000, 0x00, 0, 0, 0, 0, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        board::Board b(*rom);
        write(b, c.Addr, c.V);
        EXPECT_EQ(b.Page, c.Page);
        EXPECT_EQ(b.PalBank, c.PalBank);
        EXPECT_EQ(b.Scroll, c.Scroll);
        EXPECT_EQ(b.Snd.A, c.SndA);
        EXPECT_EQ(b.Snd.B, c.SndB);
        EXPECT_EQ(b.In0, 0xFF);
        EXPECT_EQ(rom->Main[0x2000], 0);
        for (int p = 0; p < 2; p++) {
            for (std::int64_t i = 0; i < 4096; i++) {
                if (!(p == 0 && i == c.VramIndex)) {
                    ASSERT_EQ(b.VRAM[p][i], 0) << "page " << p << " byte " << i;
                }
            }
        }
        if (c.VramIndex >= 0) {
            EXPECT_EQ(b.VRAM[0][c.VramIndex], c.V);
        }
    }
}

TEST(Board, PageSelectsWhatTheProcessorSees) {
    auto rom = romWith({});
    board::Board b(*rom);
    write(b, 0x4010, 0xAA);
    write(b, 0x5000, 0x01);
    EXPECT_EQ(read(b, 0x4010), 0x00);
    write(b, 0x4010, 0xBB);
    EXPECT_EQ(b.VRAM[1][0x10], 0xBB);
    EXPECT_EQ(b.VRAM[0][0x10], 0xAA);
    EXPECT_EQ(&b.RAM(), &b.VRAM[1]);
}

TEST(Board, VerticalBlankBitFollowsTheLine) {
    auto rom = romWith({});
    board::Board b(*rom);
    for (std::uint8_t dsw : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
        b.DSW0 = dsw;
        for (std::int64_t line : {0, 207, 208, 255}) {
            b.line = line;
            const bool picture = line < 208;
            EXPECT_EQ(read(b, 0x7800) & 0x80, picture ? 0x80 : 0) << "line " << line;
            EXPECT_EQ(read(b, 0x7800) & 0x7F, dsw & 0x7F);
        }
    }
}

// Every instruction starts inside its line's budget, and the frame ends at
// a fixed cycle even when the last instruction overshoots it.
TEST(Board, LineBudgetAndOvershootCarry) {
    // MVI A,0 everywhere: 7 cycles, so lines and frames end mid-instruction.
    auto rom = std::make_unique<assets::ROMs>();
    for (std::size_t i = 0; i + 1 < rom->Main.size(); i += 2) rom->Main[i] = 0x3E;
    board::Board b(*rom);
    struct step {
        std::int64_t line;
        std::uint64_t cycles;
    };
    std::vector<step> steps;
    const auto record = [&](std::uint16_t) { steps.push_back({b.line, b.CPU.Cycles}); };

    b.RunFrameTraced(record);
    EXPECT_EQ(b.FrameStart, 45056u);
    EXPECT_EQ(b.CPU.Cycles, 45059u);  // 6437 x 7: three cycles into the next frame
    for (const auto& s : steps) ASSERT_LT(s.cycles, static_cast<std::uint64_t>(176 * (s.line + 1)));
    // Line 0's last instruction starts at 175 and ends at 182.
    EXPECT_EQ(steps[25].line, 0);
    EXPECT_EQ(steps[25].cycles, 175u);
    EXPECT_EQ(steps[26].line, 1);

    steps.clear();
    b.RunFrameTraced(record);
    EXPECT_EQ(b.FrameStart, 90112u);
    EXPECT_GE(b.CPU.Cycles, 90112u);
    EXPECT_LT(b.CPU.Cycles, 90112u + 18u);  // at most one instruction past the end
    // The overshoot came out of line 0: its first instruction started 3 cycles late.
    EXPECT_EQ(steps.front().cycles, 45059u);
    for (const auto& s : steps) ASSERT_LT(s.cycles, 45056u + static_cast<std::uint64_t>(176 * (s.line + 1)));
    EXPECT_EQ(b.line, 255);
    EXPECT_EQ(b.Frames, 2u);
}

TEST(Board, SoundWritesAreStampedWithTheInstructionStart) {
    auto rom = romWith({0x3E, 0x42,         // MVI A,42h   7 cycles
                        0x06, 0x00,         // MVI B,0     7
                        0x21, 0x00, 0x00}); // LXI H,0     10: 24 so far
    std::size_t pc = 7 + 269;               // 269 NOPs: 1100 cycles
    for (std::uint8_t v : {0x32, 0x00, 0x60,   // STA 6000h  starts at cycle 1100
                           0x32, 0x00, 0x68,   // STA 6800h  starts at cycle 1113
                           0x76})              // HLT
        rom->Main[pc++] = v;
    board::Board b(*rom);
    b.RunFrame();  // a first frame, so that the stamps below count from a later frame's start
    b.Reset();
    double stampA = -1, stampB = -1;
    b.RunFrameTraced([&](std::uint16_t at) {
        if (at == 276) stampA = b.now();
        if (at == 279) stampB = b.now();
    });
    EXPECT_DOUBLE_EQ(stampA, 0.0004);
    EXPECT_DOUBLE_EQ(stampB, 1113.0 / 2750000.0);
    EXPECT_EQ(b.Snd.A, 0x42);
    EXPECT_EQ(b.Snd.B, 0x42);
}

TEST(Board, HaltedProcessorStillSpendsTheFrame) {
    auto rom = romWith({0x76});  // HLT
    board::Board fast(*rom);
    board::Board slow(*rom);
    for (int f = 0; f < 3; f++) {
        fast.RunFrame();
        slow.RunFrameTraced([](std::uint16_t) {});  // stepping one idle period at a time
        EXPECT_TRUE(fast.CPU.Halted);
        EXPECT_EQ(fast.CPU.Cycles, slow.CPU.Cycles) << "frame " << f;
        EXPECT_EQ(fast.FrameStart, static_cast<std::uint64_t>(45056 * (f + 1)));
        EXPECT_EQ(fast.CPU.PC, 1);
    }
    // 5 for HLT, then 4 a step: the first multiple past 45056 is 45057.
    EXPECT_GE(fast.CPU.Cycles, 3u * 45056u);
}

TEST(Board, ResetKeepsVideoStatePowerOnClearsIt) {
    auto rom = romWith({0x31, 0x00, 0x50,   // LXI SP,5000h
                        0x3E, 0x01,         // MVI A,1
                        0x32, 0x00, 0x50,   // STA 5000h  (page 1)
                        0x32, 0x00, 0x58,   // STA 5800h  (scroll 1)
                        0x32, 0x00, 0x40,   // STA 4000h
                        0x76});             // HLT
    board::Board b(*rom);
    b.In0 = 0x7F;
    b.DSW0 = 0x12;
    b.RunFrame();
    ASSERT_TRUE(b.CPU.Halted);
    const auto cycles = b.CPU.Cycles;

    b.Reset();
    EXPECT_FALSE(b.CPU.Halted);
    EXPECT_EQ(b.CPU.PC, 0);
    EXPECT_EQ(b.CPU.SP, 0x5000);  // other registers keep their values
    EXPECT_EQ(b.FrameStart, cycles);   // frame timing re-based on the processor's clock
    EXPECT_EQ(b.Page, 1);
    EXPECT_EQ(b.Scroll, 1);
    EXPECT_EQ(b.VRAM[1][0], 1);
    EXPECT_EQ(b.In0, 0x7F);
    EXPECT_EQ(b.DSW0, 0x12);

    b.PowerOn();
    EXPECT_EQ(b.VRAM[1][0], 0);
    EXPECT_EQ(b.CPU.PC, 0);
    EXPECT_EQ(b.Page, 1);  // the page register is not part of the RAM
}

TEST(Board, CopyIsAnIndependentSnapshot) {
    auto rom = romWith({0x3E, 0x07,         // MVI A,7
                        0x32, 0x00, 0x40,   // STA 4000h
                        0x76});             // HLT
    board::Board a(*rom);
    board::Board snap = a;
    snap.RunFrame();
    EXPECT_EQ(snap.VRAM[0][0], 7);
    EXPECT_EQ(a.VRAM[0][0], 0);
    EXPECT_EQ(a.CPU.Cycles, 0u);
    a = snap;
    a.RunFrame();
    EXPECT_EQ(a.Frames, 2u);
    EXPECT_EQ(snap.Frames, 1u);
}

TEST(Board, FrameSamplesAtTheCabinetRate) {
    auto rom = romWith({0x76});
    board::Board b(*rom);
    b.SetRate(48828);
    std::array<float, 4096> buf{};
    b.RunFrame();
    EXPECT_EQ(b.DrainSamples(buf), 1598u);  // 799 stereo frames first
    EXPECT_EQ(b.DrainSamples(buf), 0u);
    b.RunFrame();
    EXPECT_EQ(b.DrainSamples(buf), 1600u);
}

}  // namespace

// Frames nobody hears: a program that writes both sound registers many
// times a frame and keeps counting in RAM runs on to the same RAM, cycle
// count, registers and picture whether some of its frames were heard or
// not; only the samples differ (none for the unheard frames).
TEST(Board, UnheardFramesChangeNothingButTheSound) {
    auto rom = romWith({0x21, 0x00, 0x40,  // LXI H,4000h
                        0x7E,              // loop: MOV A,M
                        0x3C,              // INR A
                        0x77,              // MOV M,A
                        0x32, 0x00, 0x60,  // STA 6000h (sound A)
                        0x2F,              // CMA
                        0x32, 0x00, 0x68,  // STA 6800h (sound B)
                        0x23,              // INX H
                        0x7C,              // MOV A,H
                        0xE6, 0x4F,        // ANI 4Fh
                        0xF6, 0x40,        // ORI 40h: H stays in the video RAM
                        0x67,              // MOV H,A
                        0xC3, 0x03, 0x00});  // JMP loop
    board::Board heard(*rom), mixed(*rom);
    heard.SetRate(48000);
    mixed.SetRate(48000);
    // Tiles and colours that make every byte of the video RAM show.
    std::array<std::uint8_t, 4096> tiles{};
    std::array<std::uint8_t, 512> prom{};
    for (std::size_t i = 0; i < tiles.size(); i++) tiles[i] = static_cast<std::uint8_t>(i * 37 + 11);
    for (std::size_t i = 0; i < prom.size(); i++) prom[i] = static_cast<std::uint8_t>(i * 13 + 5);
    const board::Gfx gfx = board::NewGfx(tiles, tiles, prom);
    std::vector<float> buf(8192);
    for (int f = 0; f < 240; f++) {
        heard.RunFrame();
        const bool unheard = (f >= 30 && f < 120) || f % 7 == 0;
        if (unheard) {
            mixed.RunFrameUnheard();
            EXPECT_EQ(mixed.Snd.Available(), 0u) << f;
        } else {
            mixed.RunFrame();
            EXPECT_GT(mixed.Snd.Available(), 0u) << f;
        }
        (void)heard.DrainSamples(buf);
        (void)mixed.DrainSamples(buf);
        ASSERT_EQ(mixed.VRAM, heard.VRAM) << f;
        ASSERT_EQ(mixed.CPU.Cycles, heard.CPU.Cycles) << f;
        ASSERT_EQ(mixed.Frames, heard.Frames) << f;
        ASSERT_EQ(mixed.Snd.A, heard.Snd.A) << f;
        ASSERT_EQ(mixed.Snd.B, heard.Snd.B) << f;
        ASSERT_TRUE(mixed.Snd.Events().empty()) << "the queued writes were taken";
    }
    video::Image a = video::NewImage(256, 208), b = video::NewImage(256, 208);
    heard.Render(gfx, a);
    mixed.Render(gfx, b);
    EXPECT_TRUE(a.Pix == b.Pix);
}
