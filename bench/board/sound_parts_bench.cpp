// Speed of each part of the sound section's step on its own: the two tones,
// the noise with its envelopes, the mixer, the output filter and the melody,
// each over runs of steps as a frame renders them. Each reports internal
// steps per second (an emulated second holds 195,312 of them at the
// cabinet's rate), so that the parts' costs add up to the whole step's.
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "board/io.h"
#include "board/sound.h"
#include "board/sound_parts.h"

namespace {

// The cabinet's rate for a 48 kHz output, four internal steps per sample.
constexpr double stepH = 1.0 / (4 * 48828);
// Steps per iteration: the longest run Sound renders in one go.
constexpr std::size_t run = 512;

// A sound section with every voice busy: both tones dividing (presets 3 and
// 5), the first tone filtered, osc44's capacitors both switched in, the
// noise and the second envelope on, tune 3 playing. One step sets up the
// per-step factors.
board::Sound busy() {
    board::Sound s = board::NewSound();
    s.WriteA(0, board::SndANoise | board::SndAEnv2 | board::SndAModCap1 | board::SndAModCap2 | 5);
    s.WriteB(0, 0xC0 | board::SndBFilter | 3);
    for (const board::SoundEvent& e : s.Events()) s.apply(board::SoundReg{e.reg}, e.v);
    for (int i = 0; i < 4096; i++) benchmark::DoNotOptimize(s.tick(stepH));
    return s;
}

// Every part starts again from the busy state after this many iterations
// (about half an emulated second), with the clock stopped: a state left to
// run on would drift into another regime (the envelopes settled, the tune
// over) after a number of iterations that depends on the machine's speed.
constexpr int restartEvery = 200;

// Whether the part is due to start again from the busy state; counts the
// iterations in k.
bool restart(int& k) {
    if (++k < restartEvery) return false;
    k = 0;
    return true;
}

void countSteps(benchmark::State& state) {
    state.counters["steps_per_s"] =
        benchmark::Counter(static_cast<double>(run), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PartFirstTone(benchmark::State& state) {
    const board::Sound s0 = busy();
    board::Sound s = s0;
    board::parts::FirstTone p = board::parts::LoadFirstTone(s);
    int k = 0;
    for (auto _ : state) {
        if (restart(k)) {
            state.PauseTiming();
            s = s0;
            p = board::parts::LoadFirstTone(s);
            state.ResumeTiming();
        }
        double sum = 0;
        for (std::size_t i = 0; i < run; i++) sum += p.step(s.osc1, s.note1, stepH);
        benchmark::DoNotOptimize(sum);
    }
    countSteps(state);
}
BENCHMARK(BM_PartFirstTone);

void BM_PartSecondTone(benchmark::State& state) {
    const board::Sound s0 = busy();
    board::Sound s = s0;
    board::parts::SecondTone p = board::parts::LoadSecondTone(s);
    int k = 0;
    for (auto _ : state) {
        if (restart(k)) {
            state.PauseTiming();
            s = s0;
            p = board::parts::LoadSecondTone(s);
            state.ResumeTiming();
        }
        double sum = 0;
        for (std::size_t i = 0; i < run; i++) sum += p.step(s.osc44, s.osc51, s.osc50, s.note2, stepH);
        benchmark::DoNotOptimize(sum);
    }
    countSteps(state);
}
BENCHMARK(BM_PartSecondTone);

void BM_PartNoise(benchmark::State& state) {
    const board::Sound s0 = busy();
    const board::parts::NoiseVoices p0 = board::parts::LoadNoise(s0, stepH);
    board::parts::NoiseVoices p = p0;
    int k = 0;
    for (auto _ : state) {
        if (restart(k)) p = p0;
        double sum = 0;
        for (std::size_t i = 0; i < run; i++) {
            double v3, v4;
            p.step(stepH, v3, v4);
            sum += v3 + v4;
        }
        benchmark::DoNotOptimize(sum);
    }
    countSteps(state);
}
BENCHMARK(BM_PartNoise);

// The voices' outputs of one busy run, recorded, so that the mixer and the
// output stages run on real inputs without the voices' cost.
struct recorded {
    std::array<double, run> v1{}, v2{}, v3{}, v4{}, mel{};
};

recorded record(board::Sound& s) {
    recorded r;
    board::parts::FirstTone one = board::parts::LoadFirstTone(s);
    board::parts::SecondTone two = board::parts::LoadSecondTone(s);
    board::parts::NoiseVoices nz = board::parts::LoadNoise(s, stepH);
    s.mel.render(stepH, run, r.mel.data());
    for (std::size_t i = 0; i < run; i++) {
        r.v1[i] = one.step(s.osc1, s.note1, stepH);
        r.v2[i] = two.step(s.osc44, s.osc51, s.osc50, s.note2, stepH);
        nz.step(stepH, r.v3[i], r.v4[i]);
    }
    return r;
}

// The mixer and the scaling to an internal sample.
void BM_PartMixer(benchmark::State& state) {
    board::Sound s = busy();
    const recorded r = record(s);
    const board::parts::Mixer p0 = board::parts::LoadMixer(s);
    board::parts::Mixer p = p0;
    std::array<double, run> x{};
    int k = 0;
    for (auto _ : state) {
        if (restart(k)) p = p0;
        for (std::size_t i = 0; i < run; i++) {
            x[i] = board::parts::Mixer::sample(r.mel[i], p.step(r.v1[i], r.v2[i], r.v3[i], r.v4[i]));
        }
        benchmark::DoNotOptimize(x.data());
        benchmark::ClobberMemory();
    }
    countSteps(state);
}
BENCHMARK(BM_PartMixer);

// Four internal samples into one output sample, through the high-pass.
void BM_PartOutputFilter(benchmark::State& state) {
    board::Sound s = busy();
    const recorded r = record(s);
    double hp = 0, hpX = 0;
    std::array<float, run / 4> out{};
    for (auto _ : state) {
        for (std::size_t k = 0; k < run; k += 4) {
            out[k / 4] = board::parts::OutputFilter::step(hp, hpX, ((r.v1[k] + r.v1[k + 1]) + r.v1[k + 2]) + r.v1[k + 3]);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    countSteps(state);
}
BENCHMARK(BM_PartOutputFilter);

// The melody with tune 3 playing from its start (restarted when it ends).
void BM_PartMelody(benchmark::State& state) {
    board::Melody m;
    m.tune(3);
    std::array<double, run> lv{};
    for (auto _ : state) {
        m.render(stepH, run, lv.data());
        benchmark::DoNotOptimize(lv.data());
        if (m.ofs >= board::tuneLength) {
            m.tune(0);
            m.tune(3);
        }
    }
    countSteps(state);
}
BENCHMARK(BM_PartMelody);

// The four parts and the mixer in one loop, as Sound renders a run: against
// the sum of the parts above, what the processor overlaps.
void BM_PartVoicesTogether(benchmark::State& state) {
    board::Sound s0 = busy();
    const recorded r = record(s0);
    board::Sound s = s0;
    std::array<double, run> x{};
    int k = 0;
    for (auto _ : state) {
        if (restart(k)) {
            state.PauseTiming();
            s = s0;
            state.ResumeTiming();
        }
        x = r.mel;
        board::parts::RunVoices(s, stepH, run, x.data());
        benchmark::DoNotOptimize(x.data());
        benchmark::ClobberMemory();
    }
    countSteps(state);
}
BENCHMARK(BM_PartVoicesTogether);

}  // namespace
