// The picture's styles composed for a 1920x1080 screen from the landscape
// canvas: what a window drawing its own pixels pays each frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "video/look.h"

namespace {

// Times one composing call per iteration, for a screen size and style that each case passes in.
// The canvas, the window buffer and the Composer are built once before the timed loop, so their
// setup is not counted.
void compose(benchmark::State& state, std::int64_t W, std::int64_t H, video::PictureStyle o) {
    video::Image land = video::NewImage(426, 240);
    std::mt19937 rng(1);
    // The fixed seed gives every case the same noise; each fourth byte is 255 (bytes 3, 7, 11) and
    // draws no random number.
    for (std::size_t i = 0; i < land.Pix.size(); i++) land.Pix[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(rng());
    std::vector<std::uint32_t> win(static_cast<std::size_t>(W * H));
    video::Composer look;
    for (auto _ : state) {
        look.Compose(land, {win.data(), W, H, W}, {16, 8, 0, 0}, o);
        benchmark::DoNotOptimize(win.data());
        // Makes the compiler treat the window's pixels as read, so the writes can't be dropped.
        benchmark::ClobberMemory();
    }
    // Counting pixels lets sizes compare: 2,073,600 per iteration at 1920x1080, 3,686,400 at
    // 2560x1440.
    state.SetItemsProcessed(state.iterations() * W * H);  // screen pixels
}

// 1080 / 240 is 4.5, so no whole factor fills this height exactly.
void BM_LookIntegerAt1080(benchmark::State& s) { compose(s, 1920, 1080, {video::Scaling::Integer, false}); }
void BM_LookFillAt1080(benchmark::State& s) { compose(s, 1920, 1080, {video::Scaling::Fill, false}); }
void BM_LookFillCRTAt1080(benchmark::State& s) { compose(s, 1920, 1080, {video::Scaling::Fill, true}); }
void BM_LookIntegerCRTAt1080(benchmark::State& s) { compose(s, 1920, 1080, {video::Scaling::Integer, true}); }
void BM_LookFillCRTAt1440(benchmark::State& s) { compose(s, 2560, 1440, {video::Scaling::Fill, true}); }

BENCHMARK(BM_LookIntegerAt1080)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookFillAt1080)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookFillCRTAt1080)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookIntegerCRTAt1080)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookFillCRTAt1440)->Unit(benchmark::kMillisecond);

}  // namespace
