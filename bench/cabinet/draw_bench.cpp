// The picture of a landscape tick with the statistics panels on, drawn by
// the cabinet itself from a game under way: the field, the score regions,
// both panels and the DIP button, as each tick draws them.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "play.h"

namespace {

// Arg 0: the panels show the same counts as at the last draw, as on most
// ticks. Arg 1: a toast is up, which covers part of the panels, so that they
// are drawn anew each time (as when a count changes).
void BM_LandscapeTickDraw(benchmark::State& state) {
    const bool changing = state.range(0) != 0;
    cabinet::Options opt;
    opt.Plus = true;
    auto c = benchplay::game(600, opt);
    if (!c) {
        state.SkipWithError("the demo set did not load");
        return;
    }
    if (changing) c->Say("QUELBAR+ ON");
    for (auto _ : state) {
        const cabinet::Picture p = c->Draw(426, 240);
        benchmark::DoNotOptimize(p.Canvas->Pix.data());
    }
}
BENCHMARK(BM_LandscapeTickDraw)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
