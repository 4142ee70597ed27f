#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "board/board.h"
#include "board/sound.h"

namespace {

constexpr std::int64_t framesPerRun = 61;  // one emulated second, near enough
constexpr std::int64_t rate = 48828;       // the cabinet's rate for a 48 kHz output

// One emulated second of busy sound, frame by frame as the board drives it:
// both tones running with presets, glide and modulator speed changing every
// few frames, the noise envelopes opening and closing, and a tune playing
// (the tune number alternates between runs, which restarts it each time).
void BM_SoundBusySecond(benchmark::State& state) {
    board::Sound snd = board::NewSound();
    snd.SetRate(rate);
    std::array<float, 4096> buf{};
    std::int64_t run = 0;
    for (auto _ : state) {
        const auto tune = static_cast<std::uint8_t>(run % 2 == 0 ? 0x40 : 0xC0);
        for (std::int64_t f = 0; f < framesPerRun; f++) {
            const auto p1 = static_cast<std::uint8_t>(f % 15);
            const auto p2 = static_cast<std::uint8_t>((f * 7 + 3) % 15);
            const auto glide = static_cast<std::uint8_t>((f / 8) % 2 == 0 ? 0x00 : 0x10);
            const auto mod = static_cast<std::uint8_t>(((f / 4) % 4) << 4);
            const auto env = static_cast<std::uint8_t>((f / 10) % 2 == 0 ? 0x40 : 0x80);
            snd.WriteB(0.001, static_cast<std::uint8_t>(tune | glide | p1));
            snd.WriteA(0.004, static_cast<std::uint8_t>(env | mod | p2));
            snd.WriteA(0.011, static_cast<std::uint8_t>(env | mod | ((p2 + 5) % 15)));
            snd.Advance(board::FrameSeconds);
            benchmark::DoNotOptimize(snd.Drain(buf));
        }
        run++;
    }
    // Emulated seconds rendered per wall-clock second.
    state.counters["emulated_s_per_s"] = benchmark::Counter(
        static_cast<double>(framesPerRun) * board::FrameSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SoundBusySecond)->Unit(benchmark::kMillisecond);

// The same frames with every voice at rest (a silent machine): the floor of
// the per-step cost.
void BM_SoundSilentSecond(benchmark::State& state) {
    board::Sound snd = board::NewSound();
    snd.SetRate(rate);
    std::array<float, 4096> buf{};
    for (auto _ : state) {
        for (std::int64_t f = 0; f < framesPerRun; f++) {
            snd.Advance(board::FrameSeconds);
            benchmark::DoNotOptimize(snd.Drain(buf));
        }
    }
    state.counters["emulated_s_per_s"] = benchmark::Counter(
        static_cast<double>(framesPerRun) * board::FrameSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SoundSilentSecond)->Unit(benchmark::kMillisecond);

}  // namespace
