// Speed of the board's frame loop: a processor that never waits, and one that
// does a little work each frame and then polls the vertical-blank bit until
// the next frame, as the board's programs do.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <span>

#include "../i8085/busy_program.h"
#include "assets/assets.h"
#include "board/board.h"

namespace {

// The processor benchmark's busy program, its data and stack in video RAM:
// no vertical-blank read, no sound.
constexpr auto busy = bench::BusyProgram(0x40, 0x50);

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

std::unique_ptr<assets::ROMs> romWith(std::span<const std::uint8_t> program) {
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
