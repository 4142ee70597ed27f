// Speed of the processor core on a mix of the work a game program does every
// frame: block copies, table lookups, arithmetic, calls and conditional jumps.
// The machine needs 2.75 million cycles per second; the core is meant to run
// a few hundred times faster than that so a frame costs a small fraction of a
// millisecond.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>

#include "i8085/i8085.h"

namespace {

class FlatBus final : public i8085::Bus {
public:
    std::array<std::uint8_t, 65536> Mem{};
    std::uint8_t Read(std::uint16_t a) override { return Mem[a]; }
    void Write(std::uint16_t a, std::uint8_t v) override { Mem[a] = v; }
    std::uint8_t In(std::uint8_t) override { return 0xFF; }
    void Out(std::uint8_t, std::uint8_t) override {}
};

// An endless main loop: copy a 32-byte block, look a value up in a table for
// each of 16 objects and move them, add a BCD score, and call a subroutine
// that tests and branches.
constexpr std::uint8_t program[] = {
    0x31, 0x00, 0x30,  // 0000        LXI SP,3000
    // main:
    0x21, 0x00, 0x20,  // 0003 main:  LXI H,2000      ; copy 32 bytes 2000 -> 2100
    0x11, 0x00, 0x21,  // 0006        LXI D,2100
    0x0E, 0x20,        // 0009        MVI C,32
    0x7E,              // 000B copy:  MOV A,M
    0x12,              // 000C        STAX D
    0x23,              // 000D        INX H
    0x13,              // 000E        INX D
    0x0D,              // 000F        DCR C
    0xC2, 0x0B, 0x00,  // 0010        JNZ copy
    0x21, 0x00, 0x22,  // 0013        LXI H,2200      ; 16 objects of 2 bytes: x, kind
    0x06, 0x10,        // 0016        MVI B,16
    0x5E,              // 0018 obj:   MOV E,M         ; x
    0x23,              // 0019        INX H
    0x7E,              // 001A        MOV A,M         ; kind
    0xE6, 0x07,        // 001B        ANI 7
    0xE5,              // 001D        PUSH H
    0x21, 0x00, 0x23,  // 001E        LXI H,2300      ; speed table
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
    0x3A, 0x00, 0x24,  // 0035        LDA 2400        ; score += 25 (BCD)
    0xC6, 0x25,        // 0038        ADI 25
    0x27,              // 003A        DAA
    0x32, 0x00, 0x24,  // 003B        STA 2400
    0xCD, 0x45, 0x00,  // 003E        CALL check
    0xC3, 0x03, 0x00,  // 0041        JMP main
    0x00,              // 0044
    // check: count the score's even tens in 2401
    0xE6, 0x10,        // 0045 check: ANI 10
    0xC0,              // 0047        RNZ
    0x21, 0x01, 0x24,  // 0048        LXI H,2401
    0x34,              // 004B        INR M
    0xC9,              // 004C        RET
};

std::unique_ptr<FlatBus> newBus() {
    auto bus = std::make_unique<FlatBus>();
    std::copy(std::begin(program), std::end(program), bus->Mem.begin());
    for (int i = 0; i < 256; i++) bus->Mem[0x2000 + i] = static_cast<std::uint8_t>(i * 7);
    for (int i = 0; i < 8; i++) bus->Mem[0x2300 + i] = static_cast<std::uint8_t>(i + 1);
    return bus;
}

// The board's way: StepOn with the bus's final type, so accesses inline.
void BM_StepOnFinalBus(benchmark::State& state) {
    auto bus = newBus();
    i8085::CPU cpu;
    cpu.Bus = bus.get();
    cpu.Reset();
    std::int64_t steps = 0;
    for (auto _ : state) {
        // One emulated frame's worth of cycles per iteration.
        const std::uint64_t end = cpu.Cycles + 45056;
        while (cpu.Cycles < end) {
            cpu.StepOn(*bus);
            steps++;
        }
    }
    benchmark::DoNotOptimize(cpu.A);
    state.SetItemsProcessed(steps);  // instructions per second
    state.counters["cycles/s"] =
        benchmark::Counter(static_cast<double>(cpu.Cycles), benchmark::Counter::kIsRate);
    state.counters["xRealTime"] =
        benchmark::Counter(static_cast<double>(cpu.Cycles) / 2.75e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StepOnFinalBus);

// Through the abstract Bus, as Step() does.
void BM_StepVirtualBus(benchmark::State& state) {
    auto bus = newBus();
    i8085::CPU cpu;
    cpu.Bus = bus.get();
    cpu.Reset();
    std::int64_t steps = 0;
    for (auto _ : state) {
        const std::uint64_t end = cpu.Cycles + 45056;
        while (cpu.Cycles < end) {
            cpu.Step();
            steps++;
        }
    }
    benchmark::DoNotOptimize(cpu.A);
    state.SetItemsProcessed(steps);
    state.counters["cycles/s"] =
        benchmark::Counter(static_cast<double>(cpu.Cycles), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StepVirtualBus);

}  // namespace
