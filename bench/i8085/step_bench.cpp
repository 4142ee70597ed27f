// Speed of the processor core on a mix of the work a game program does every
// frame: block copies, table lookups, arithmetic, calls and conditional jumps.
// The machine needs 2.75 million cycles per second; the core is meant to run
// a few hundred times faster than that so a frame costs a small fraction of a
// millisecond.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <iterator>
#include <cstdint>
#include <memory>

#include "busy_program.h"
#include "i8085/i8085.h"
#include "support/flat_bus.h"

namespace {

using testbus::FlatBus;

// The busy program, its data from 2000 and its stack below 3000.
constexpr auto program = bench::BusyProgram(0x20, 0x30);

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
