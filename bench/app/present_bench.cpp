// The scaler that draws the window's pixels where the renderer would run on
// the processor: the landscape canvas at the usual whole factors, and shrunk.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "cabinet/platform.h"

namespace {

void scale(benchmark::State& state, std::int64_t W, std::int64_t H) {
    video::Image land = video::NewImage(426, 240);
    for (std::size_t i = 0; i < land.Pix.size(); i++) land.Pix[i] = static_cast<std::uint8_t>(i * 31);
    std::vector<std::uint32_t> win(static_cast<std::size_t>(W * H));
    const video::Rect r = cabinet::Fit(land, W, H).Covered();
    for (auto _ : state) {
        video::Scale(land, {win.data(), W, H, W}, r, {16, 8, 0, 0});
        benchmark::DoNotOptimize(win.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * W * H);  // window pixels
}

void BM_ScaleWhole3(benchmark::State& s) { scale(s, 1278, 720); }
void BM_ScaleWhole4Borders(benchmark::State& s) { scale(s, 1920, 1080); }
void BM_ScaleShrunk(benchmark::State& s) { scale(s, 400, 300); }

BENCHMARK(BM_ScaleWhole3);
BENCHMARK(BM_ScaleWhole4Borders);
BENCHMARK(BM_ScaleShrunk);

}  // namespace
