// Save states and rewind on the demo set, in a game: how long a state takes
// to write and to read back, and what keeping the rewind history adds to
// each tick (the same ticks run with the history and without it).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "play.h"

namespace {

using benchplay::game;
using benchplay::play;

void BM_SaveState(benchmark::State& state) {
    auto c = game(600);
    std::vector<std::uint8_t> buf;
    for (auto _ : state) {
        c->SaveState(buf);
        benchmark::DoNotOptimize(buf.data());
    }
    state.counters["bytes"] = static_cast<double>(buf.size());
}
BENCHMARK(BM_SaveState)->Unit(benchmark::kMicrosecond);

void BM_LoadState(benchmark::State& state) {
    auto c = game(600);
    std::vector<std::uint8_t> buf;
    c->SaveState(buf);
    for (auto _ : state) {
        const cabinet::StateResult r = c->LoadState(buf);
        benchmark::DoNotOptimize(r.Error.data());
    }
}
BENCHMARK(BM_LoadState)->Unit(benchmark::kMicrosecond);

// 600 ticks of play; arg 1 keeps the rewind history, 0 does not.
void BM_PlayTicks(benchmark::State& state) {
    const bool history = state.range(0) != 0;
    cabinet::Options opt;
    opt.Rewind = history;
    auto c = game(300, opt);
    cabinet::HeadlessWindow win;
    std::int64_t t = 300;
    std::vector<float> drop(48000);
    for (auto _ : state) {
        for (int i = 0; i < 600; i++, t++) {
            c->Update(play(t), win);
            (void)c->TakeSound(drop);
        }
    }
    const cabinet::Readout now = c->Now();
    if (history) state.counters["history_MiB_per_30s"] = static_cast<double>(now.RewindBytes) /
                                                           static_cast<double>(now.RewindFrames) * 1800 / (1 << 20);
}
BENCHMARK(BM_PlayTicks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
