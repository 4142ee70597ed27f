// Save states and rewind on the demo set, in a game: how long a state takes
// to write and to read back, and what keeping the rewind history adds to
// each tick (the same ticks run with the history and without it).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cabinet/cabinet.h"
#include "cabinet/headless.h"

namespace {

using cabinet::Key;

// A game under way: a coin, a start, and some play.
cabinet::Input play(std::int64_t t) {
    cabinet::Input in;
    auto hold = [&](Key k, bool press) {
        in.Held[static_cast<std::size_t>(k)] = true;
        if (press) in.Pressed[static_cast<std::size_t>(k)] = true;
    };
    if (t >= 40 && t < 43) hold(Key::Num5, t == 40);
    if (t >= 90 && t < 93) hold(Key::Num1, t == 90);
    if (t > 200 && t % 25 < 12) {
        const Key moves[] = {Key::Left, Key::Z, Key::Right, Key::X, Key::Z, Key::Left};
        hold(moves[(t / 25) % 6], t % 25 == 0);
    }
    return in;
}

std::unique_ptr<cabinet::Cabinet> game(std::int64_t ticks) {
    cabinet::Options opt;
    opt.Paths = {std::string(DEMO_OUT) + "/quelbar-demo.zip"};
    opt.KeepFiles = false;
    auto r = cabinet::New(opt, nullptr);
    if (!r.Cab) return nullptr;
    cabinet::HeadlessWindow win;
    for (std::int64_t t = 0; t < ticks; t++) r.Cab->Update(play(t), win);
    return std::move(r.Cab);
}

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
    auto c = game(300);
    if (!history) c->history.reset();
    cabinet::HeadlessWindow win;
    std::int64_t t = 300;
    for (auto _ : state) {
        for (int i = 0; i < 600; i++, t++) c->Update(play(t), win);
        std::vector<float> drop(c->ring->Size());
        c->ring->Take(drop);
    }
    if (history) state.counters["history_MiB_per_30s"] = static_cast<double>(c->history->Bytes()) /
                                                           static_cast<double>(c->history->Frames()) * 1800 /
                                                           (1 << 20);
}
BENCHMARK(BM_PlayTicks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
