// Speed of the board's frame loop: a processor that never waits, and one that
// does a little work each frame and then polls the vertical-blank bit until
// the next frame, as the board's programs do.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <iterator>
#include <memory>

#include "assets/assets.h"
#include "board/board.h"

namespace {

// An endless main loop over video RAM: copy a 32-byte block, look a value up
// in a table for each of 16 objects and move them, add a BCD score, and call
// a subroutine that tests and branches. No vertical-blank read, no sound.
constexpr std::uint8_t busy[] = {
    0x31, 0x00, 0x50,  // 0000        LXI SP,5000
    0x21, 0x00, 0x40,  // 0003 main:  LXI H,4000      ; copy 32 bytes 4000 -> 4100
    0x11, 0x00, 0x41,  // 0006        LXI D,4100
    0x0E, 0x20,        // 0009        MVI C,32
    0x7E,              // 000B copy:  MOV A,M
    0x12,              // 000C        STAX D
    0x23,              // 000D        INX H
    0x13,              // 000E        INX D
    0x0D,              // 000F        DCR C
    0xC2, 0x0B, 0x00,  // 0010        JNZ copy
    0x21, 0x00, 0x42,  // 0013        LXI H,4200      ; 16 objects of 2 bytes: x, kind
    0x06, 0x10,        // 0016        MVI B,16
    0x5E,              // 0018 obj:   MOV E,M         ; x
    0x23,              // 0019        INX H
    0x7E,              // 001A        MOV A,M         ; kind
    0xE6, 0x07,        // 001B        ANI 7
    0xE5,              // 001D        PUSH H
    0x21, 0x00, 0x43,  // 001E        LXI H,4300      ; speed table
    0x85,              // 0021        ADD L
    0x6F,              // 0022        MOV L,A
    0x7E,              // 0023        MOV A,M         ; speed
    0x83,              // 0024        ADD E
    0xFE, 0xF0,        // 0025        CPI F0
    0xDA, 0x2C, 0x00,  // 0027        JC inside
    0xD6, 0xE0,        // 002A        SUI E0          ; wrap round
    0xE1,              // 002C inside: POP H
    0x2B,              // 002D        DCX H
    0x77,              // 002E        MOV M,A
    0x23,              // 002F        INX H
    0x23,              // 0030        INX H
    0x05,              // 0031        DCR B
    0xC2, 0x18, 0x00,  // 0032        JNZ obj
    0x3A, 0x00, 0x44,  // 0035        LDA 4400        ; score += 25 (BCD)
    0xC6, 0x25,        // 0038        ADI 25
    0x27,              // 003A        DAA
    0x32, 0x00, 0x44,  // 003B        STA 4400
    0xCD, 0x45, 0x00,  // 003E        CALL check
    0xC3, 0x03, 0x00,  // 0041        JMP main
    0x00,              // 0044
    0xE6, 0x10,        // 0045 check: ANI 10          ; count the score's even tens in 4401
    0xC0,              // 0047        RNZ
    0x21, 0x01, 0x44,  // 0048        LXI H,4401
    0x34,              // 004B        INR M
    0xC9,              // 004C        RET
};

// A frame's work of about 2000 cycles (a 256-byte clear), then the wait for
// the next blanking: first while the blanking lasts, then while the picture is
// scanned.
constexpr std::uint8_t polling[] = {
    0x31, 0x00, 0x50,  // 0000        LXI SP,5000
    0x21, 0x00, 0x40,  // 0003 main:  LXI H,4000
    0x06, 0x00,        // 0006        MVI B,0         ; 256 bytes
    0xAF,              // 0008        XRA A
    0x77,              // 0009 clear: MOV M,A
    0x23,              // 000A        INX H
    0x05,              // 000B        DCR B
    0xC2, 0x09, 0x00,  // 000C        JNZ clear
    0x3A, 0x00, 0x78,  // 000F wait1: LDA 7800        ; while blanking
    0xB7,              // 0012        ORA A
    0xF2, 0x0F, 0x00,  // 0013        JP wait1
    0x3A, 0x00, 0x78,  // 0016 wait2: LDA 7800        ; while the picture is scanned
    0xB7,              // 0019        ORA A
    0xFA, 0x16, 0x00,  // 001A        JM wait2
    0xC3, 0x03, 0x00,  // 001D        JMP main
};

template <std::size_t N>
std::unique_ptr<assets::ROMs> romWith(const std::uint8_t (&program)[N]) {
    auto r = std::make_unique<assets::ROMs>();
    std::copy(std::begin(program), std::end(program), r->Main.begin());
    return r;
}

// One frame per iteration, with the sound section at rate 0 so that its
// rendering (measured on its own elsewhere) is left out.
void runFrames(benchmark::State& state, const assets::ROMs& rom) {
    board::Board b(rom);
    b.SetRate(0);
    for (int i = 0; i < 256; i++) b.VRAM[0][0x300 + i] = static_cast<std::uint8_t>(i % 8 + 1);
    std::int64_t frames = 0;
    for (auto _ : state) {
        b.RunLines();
        b.EndFrame();
        frames++;
    }
    benchmark::DoNotOptimize(b.CPU.A);
    state.counters["xRealTime"] = benchmark::Counter(static_cast<double>(frames) * board::FrameSeconds,
                                                     benchmark::Counter::kIsRate);
}

void BM_BoardBusyFrame(benchmark::State& state) {
    const auto rom = romWith(busy);
    runFrames(state, *rom);
}
BENCHMARK(BM_BoardBusyFrame);

void BM_BoardPollingFrame(benchmark::State& state) {
    const auto rom = romWith(polling);
    runFrames(state, *rom);
}
BENCHMARK(BM_BoardPollingFrame);

}  // namespace
