// The plain frame loop passes over vertical-blank polling loops instead of
// stepping them; the traced loop steps every instruction. Both must come out
// the same to the cycle: registers, both video RAM pages, the video
// registers and every sound write with its time stamp, frame after frame.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "asm85/asm85.h"
#include "board/board.h"
#include "board/state.h"

namespace {

// The first difference between two boards stopped at the same point of a frame.
::testing::AssertionResult same(const board::Board& want, const board::Board& got) {
    const i8085::CPU& w = want.CPU;
    const i8085::CPU& g = got.CPU;
    struct field {
        const char* Name;
        std::uint64_t Want, Got;
    };
    const field fields[] = {
        {"Cycles", w.Cycles, g.Cycles}, {"A", w.A, g.A},   {"F", w.F, g.F},   {"B", w.B, g.B},
        {"C", w.C, g.C},                {"D", w.D, g.D},   {"E", w.E, g.E},   {"H", w.H, g.H},
        {"L", w.L, g.L},                {"SP", w.SP, g.SP}, {"PC", w.PC, g.PC}, {"IE", w.IE, g.IE},
        {"IM", w.IM, g.IM},             {"Halted", w.Halted, g.Halted},
        {"Page", want.Page, got.Page},  {"PalBank", want.PalBank, got.PalBank},
        {"Scroll", want.Scroll, got.Scroll}, {"line", static_cast<std::uint64_t>(want.line), static_cast<std::uint64_t>(got.line)},
        {"FrameStart", want.FrameStart, got.FrameStart}, {"Frames", want.Frames, got.Frames},
        {"sound A", want.Snd.A, got.Snd.A}, {"sound B", want.Snd.B, got.Snd.B},
    };
    for (const field& f : fields) {
        if (f.Want != f.Got) return ::testing::AssertionFailure() << f.Name << ": " << f.Got << ", want " << f.Want;
    }
    for (std::size_t p = 0; p < want.VRAM.size(); p++) {
        for (std::size_t i = 0; i < want.VRAM[p].size(); i++) {
            if (want.VRAM[p][i] != got.VRAM[p][i]) {
                return ::testing::AssertionFailure() << "video RAM page " << p << " byte " << i << ": "
                                                     << int{got.VRAM[p][i]} << ", want " << int{want.VRAM[p][i]};
            }
        }
    }
    const auto we = want.Snd.Events();
    const auto ge = got.Snd.Events();
    if (we.size() != ge.size())
        return ::testing::AssertionFailure() << ge.size() << " sound writes, want " << we.size();
    for (std::size_t i = 0; i < we.size(); i++) {
        if (we[i].t != ge[i].t || we[i].reg != ge[i].reg || we[i].v != ge[i].v) {
            return ::testing::AssertionFailure() << "sound write " << i << ": at " << ge[i].t << " s, want "
                                                 << we[i].t << " s";
        }
    }
    return ::testing::AssertionSuccess();
}

// Runs both boards frame by frame with the same inputs, the first traced
// (stepping every instruction: the reference) and the second plain, and
// compares them before and after each frame's sound. onStep sees the traced
// board before each of its instructions.
template <class Inputs, class OnStep>
void runBoth(board::Board& ref, board::Board& fast, int frames, Inputs&& inputs, OnStep&& onStep) {
    std::array<float, 8192> want{}, got{};
    for (int f = 0; f < frames; f++) {
        SCOPED_TRACE(::testing::Message() << "frame " << f);
        inputs(f, ref);
        inputs(f, fast);
        ref.RunLinesTraced(onStep);
        fast.RunLines();
        ASSERT_TRUE(same(ref, fast));
        ref.EndFrame();
        fast.EndFrame();
        const std::size_t n = ref.DrainSamples(want);
        ASSERT_EQ(fast.DrainSamples(got), n);
        for (std::size_t i = 0; i < n; i++) ASSERT_EQ(want[i], got[i]) << "sample " << i;
    }
}

// Inputs and switches that change now and then between frames, as the
// cabinet changes them.
void varyInputs(int f, board::Board& b) {
    b.In0 = static_cast<std::uint8_t>(0xFF ^ (f % 4 == 1 ? 0x10 : 0) ^ (f % 7 == 3 ? 0x41 : 0));
    b.DSW0 = static_cast<std::uint8_t>(f % 5 == 2 ? 0x61 : 0x60);
}

std::unique_ptr<assets::ROMs> assemble(const std::string& source, asm85::Result& out) {
    asm85::Options opt;
    opt.Base = 0;
    opt.Size = 0x4000;
    opt.Fill = 0;
    out = asm85::AssembleText("poll.asm", source, opt);
    auto rom = std::make_unique<assets::ROMs>();
    if (out.Ok()) std::copy(out.Binary.begin(), out.Binary.end(), rom->Main.begin());
    return rom;
}

// Every frame the program does a varying amount of work (a delay counted
// from a frame counter, so that its polling meets the line boundaries at a
// different phase each frame) and writes the inputs to a sound register,
// then runs the case's waiting loop, then starts over. Labels beginning with
// POLL mark the instructions that read the vertical-blank port.
std::string program(const char* wait, const char* after) {
    return std::string(R"(
        org 0
        lxi sp, 5000h
main:   lda 4000h
        inr a
        sta 4000h
        ani 1Fh
        inr a
        mov b, a
delay:  dcr b
        jnz delay
        lda 7000h
        sta 6800h
        lxi h, 4010h
)") + wait + "        jmp main\n" + after;
}

// Where the traced run's polling instructions fell: how many started before
// the start of blanking or before the frame's end and ended after it.
struct straddles {
    std::set<std::uint16_t> PCs;  // of the polling instructions
    board::Board* B = nullptr;
    bool wasPoll = false;
    std::uint64_t start = 0, frame = 0;  // of the instruction before
    int Blanking = 0, FrameEnd = 0;

    void operator()(std::uint16_t pc) {
        if (wasPoll) count(B->CPU.Cycles);
        wasPoll = PCs.count(pc) != 0;
        start = B->CPU.Cycles;
        frame = B->FrameStart;
    }
    // After the frame's last instruction.
    void endFrame() {
        if (wasPoll) count(B->CPU.Cycles);
        wasPoll = false;
    }
    void count(std::uint64_t end) {
        const std::uint64_t blank = frame + static_cast<std::uint64_t>(board::VisibleLines * board::CyclesPerLine);
        const std::uint64_t last = frame + static_cast<std::uint64_t>(board::CyclesPerFrame);
        if (start < blank && end > blank) Blanking++;
        if (start < last && end > last) FrameEnd++;
    }
};

TEST(PollSkip, LoopsMatchTheSteppedRun) {
    struct Case {
        const char* Name;
        const char* Wait;
        const char* After;  // code placed after the main loop
        bool Skips;         // whether the plain loop may pass over iterations
    };
    const Case cases[] = {
        {"LDA ANI JZ waits for the picture", R"(
poll:   lda 7800h
        ani 80h
        jz poll
)", "", true},
        {"LDA ANI JNZ waits for blanking", R"(
poll:   lda 7800h
        ani 80h
        jnz poll
)", "", true},
        {"LXI H MOV A,M ORA A JM waits for blanking", R"(
        lxi h, 7BFFh
poll:   mov a, m
        ora a
        jm poll
)", "", true},
        {"both waits, once per frame", R"(
poll1:  lda 7800h
        ora a
        jp poll1
poll2:  lda 7800h
        ora a
        jm poll2
)", "", true},
        {"LHLD reads the port twice in one instruction", R"(
poll:   lhld 7800h
        mov a, h
        ora a
        jm poll
)", "", true},
        {"an iteration longer than a line", R"(
poll:   lda 7800h
        mvi c, 20
spin:   dcr c
        jnz spin
        ora a
        jm poll
)", "", true},
        {"the inputs read in each iteration, across the frame's end", R"(
poll:   lda 7800h
        mov c, a
        lda 7000h
        mov e, a
        mov a, c
        ora a
        jp poll
)", "", true},
        {"a loop that never leaves, its length following the inputs", R"(
        lxi h, 7800h
wait:   lda 7000h
        ani 10h
        jz short
        nop
        nop
short:  xra a
poll:   ana m           ; A stays 0 whatever the bit
        jz wait
)", "", true},
        {"a register changes each iteration", R"(
poll:   lda 7800h
        inr c
        ora a
        jm poll
)", "", false},
        {"video RAM written each iteration", R"(
poll:   lda 7800h
        inr m
        ora a
        jm poll
)", "", false},
        {"a sound register written each iteration", R"(
poll:   lda 7800h
        sta 6000h
        ora a
        jm poll
)", "", false},
        {"polling in a subroutine writes the stack", R"(
wait:   call poll
        ora a
        jm wait
)", R"(
poll:   lda 7800h
        ret
)", false},
    };
    int blanking = 0, frameEnd = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        asm85::Result asmd;
        const auto rom = assemble(program(c.Wait, c.After), asmd);
        ASSERT_TRUE(asmd.Ok()) << asmd.Errors[0];
        board::Board ref(*rom), fast(*rom);
        ref.SetRate(8000);
        fast.SetRate(8000);
        straddles seen;
        seen.B = &ref;
        for (const auto& [name, value] : asmd.Symbols) {
            if (name.rfind("POLL", 0) == 0) seen.PCs.insert(static_cast<std::uint16_t>(value));
        }
        ASSERT_FALSE(seen.PCs.empty());
        runBoth(ref, fast, 40, [&](int f, board::Board& b) {
            if (&b == &ref) seen.endFrame();
            varyInputs(f, b);
        }, [&](std::uint16_t pc) { seen(pc); });
        if (c.Skips) {
            EXPECT_GT(fast.SkippedCycles(), 0u);
            blanking += seen.Blanking;
            frameEnd += seen.FrameEnd;
        } else {
            EXPECT_EQ(fast.SkippedCycles(), 0u);
        }
    }
    // The phases varied enough for a polling read to cross both edges.
    EXPECT_GT(blanking, 0);
    EXPECT_GT(frameEnd, 0);
}

struct demoProgram {
    std::unique_ptr<assets::ROMs> Rom;
    asm85::Result Asm;
};

demoProgram demo() {
    asm85::Options opt;
    opt.Base = 0;
    opt.Size = 0x4000;
    opt.Fill = 0xFF;
    demoProgram d{std::make_unique<assets::ROMs>(), asm85::Assemble(std::string(DEMO_SRC) + "/src/main.asm", opt)};
    if (d.Asm.Ok()) std::copy(d.Asm.Binary.begin(), d.Asm.Binary.end(), d.Rom->Main.begin());
    return d;
}

// The demo's player: a coin, a start, then moves, shots and the shield until
// the ships are lost and the attract mode runs.
void playDemo(int f, board::Board& b) {
    constexpr std::uint8_t coin = 0x01, start = 0x02, fire = 0x10, right = 0x20, left = 0x40, shield = 0x80;
    std::uint8_t down = 0;
    if (f >= 30 && f < 33) down |= coin;
    if (f >= 60 && f < 64) down |= start;
    if (f >= 200) {
        const int t = (f - 200) % 80, i = (f - 200) / 80;
        if (t < 37) down |= i % 4 == 0 || i % 4 == 3 ? left : right;
        if ((t >= 5 && t < 7) || (t >= 20 && t < 22)) down |= fire;
        if (i % 5 == 2 && t >= 40 && t < 70) down |= shield;
    }
    b.In0 = static_cast<std::uint8_t>(0xFF ^ down);
}

TEST(PollSkip, DemoProgramMatchesTheSteppedRun) {
    const demoProgram d = demo();
    ASSERT_TRUE(d.Asm.Ok()) << d.Asm.Errors[0];
    board::Board ref(*d.Rom), fast(*d.Rom);
    ref.SetRate(8000);
    fast.SetRate(8000);
    runBoth(ref, fast, 3000, playDemo, [](std::uint16_t) {});
    // Most of the demo's frames are spent waiting.
    EXPECT_GT(fast.SkippedCycles(), 3000u * 45056u / 4);
}

// What the plain loop has noticed of earlier frames, or of reads from
// outside, never changes what it does: a state loaded into a board with a
// different past, and a board whose port was read between frames, run on
// exactly as the original.
TEST(PollSkip, PastObservationsChangeNothing) {
    const demoProgram d = demo();
    ASSERT_TRUE(d.Asm.Ok()) << d.Asm.Errors[0];
    board::Board orig(*d.Rom);
    for (int f = 0; f < 150; f++) {
        playDemo(f, orig);
        orig.RunFrame();
    }
    std::vector<std::uint8_t> saved;
    board::StateWriter w(saved);
    board::SaveState(orig, w);

    board::Board loaded(*d.Rom);
    for (int f = 0; f < 77; f++) loaded.RunFrame();  // the title screen: a different past
    board::StateReader r(saved);
    ASSERT_TRUE(board::LoadState(loaded, r));

    board::Board peeked = orig;
    for (int f = 150; f < 400; f++) {
        SCOPED_TRACE(::testing::Message() << "frame " << f);
        for (board::Board* b : {&orig, &loaded, &peeked}) playDemo(f, *b);
        (void)peeked.Read(0x7800);
        orig.RunLines();
        loaded.RunLines();
        peeked.RunLines();
        ASSERT_TRUE(same(orig, loaded));
        ASSERT_TRUE(same(orig, peeked));
        orig.EndFrame();
        loaded.EndFrame();
        peeked.EndFrame();
    }
}

}  // namespace
