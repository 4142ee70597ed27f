#include "board/sound.h"

#include <algorithm>
#include <cmath>

#include "board/io.h"
#include "board/sound_parts.h"

namespace board {

// The parts of the step (sound_parts.h) are this file's own vocabulary.
using namespace parts;

void Sound::SetRate(std::int64_t n) {
    rate = static_cast<double>(std::min(n, SoundRateMax));
}

void Sound::queue(double t, SoundReg reg, std::uint8_t v) {
    if (nEvents == events.size()) nEvents--;  // full: the newest replaces the last
    events[nEvents++] = {t, static_cast<std::uint8_t>(reg), v};
}

void Sound::WriteA(double t, std::uint8_t v) {
    A = v;
    queue(t, SoundReg::A, v);
}

void Sound::WriteB(double t, std::uint8_t v) {
    B = v;
    queue(t, SoundReg::B, v);
}

void Sound::room(std::size_t n) {
    if (outEnd + n <= out.size()) return;
    // Move what waits to the front; if the owner has let more pile up than
    // fits, the oldest goes.
    std::size_t keep = outEnd - outBegin;
    if (keep + n > out.size()) keep = n < out.size() ? (out.size() - n) & ~std::size_t{1} : 0;
    std::copy(out.begin() + static_cast<std::ptrdiff_t>(outEnd - keep), out.begin() + static_cast<std::ptrdiff_t>(outEnd),
              out.begin());
    outBegin = 0;
    outEnd = keep;
}

void Sound::apply(SoundReg reg, std::uint8_t v) {
    if (reg == SoundReg::A) {
        note2.data = v & SndATone2;
        // Capacitors switched across osc44's timing capacitor; its voltage
        // does not jump, so the running phase continues.
        osc44.c = (v & SndAModCap1 ? 4.8e-7 : 1e-8) + (v & SndAModCap2 ? 1e-6 : 0);
        la = v;
    } else if (reg == SoundReg::B) {
        note1.data = v & SndBTone1;
        lb = v;
        mel.tune(Tune(v));
    }
}

void Sound::setStep(double h) {
    kH = h;
    kCv1Fast = Exp(-h / tauCv1Fast);
    kCv1Slow = Exp(-h / tauCv1Slow);
    kFilt1 = Exp(-h / tauFilt1);
    kC22 = Exp(-h / tauC22);
    kC24Decay = Exp(-h / tauC24Decay);
    kCharge = Exp(-h / tauCharge);
    kC25Decay = Exp(-h / tauC25Decay);
    kSlow = Exp(-h / tauSlow);
    for (std::size_t k = 0; k < 4; k++) kMix[k] = h / mixC[k];
}

double Sound::tick(double h) {
    double x = 0;
    mel.render(h, 1, &x);
    voices(h, 1, &x);
    return x;
}

namespace parts {

// The exact path of an oscillator's step, clocking nt on each falling edge
// when it is given; returns the time spent high. One function for all four
// oscillators: it is long, and kept out of the loops that call it.
double exactStep(Osc555& o, Note* nt, double h, double cv) {
    if (nt == nullptr) return o.runExact(h, cv, [](double) {});
    return o.runExact(h, cv, [nt](double t) { nt->clock(t); });
}

// The rare cases of a tone oscillator's step, out of line: a falling edge on
// which the counter flipped (kind 2), or the exact path (kind -1). The level
// walks the step's flips; the state goes in and out by value so that the
// loop calling this keeps it in registers.
double toneRest(Osc555& o, Note& nt, int kind, double cv, double h) {
    if (kind == 2) {
        o.high = false;
    } else {
        exactStep(o, &nt, h, cv);
    }
    return nt.level(h);
}

// A modulator's step that is not quiet: the exact path.
double modEdge(Osc555& o, double h) {
    const double hi = exactStep(o, nullptr, h, modCV);
    return meanOut(hi, h);
}


}  // namespace parts


namespace {

// One step of every voice and the mixer with the template arguments of the
// parts' steps; returns the internal sample, the melody's level being mel.
template <bool Walk, int Filter>
inline double step(Sound& s, FirstTone& one, SecondTone& two, NoiseVoices& nz, Mixer& mix, double h, double mel) {
    const double v1 = one.step<Walk, Filter>(s.osc1, s.note1, h);
    const double v2 = two.step<Walk>(s.osc44, s.osc51, s.osc50, s.note2, h);
    double v3, v4;
    nz.step(h, v3, v4);
    return Mixer::sample(mel, mix.step(v1, v2, v3, v4));
}

}  // namespace

void parts::RunVoices(Sound& s, double h, std::size_t n, double* x) {
    FirstTone one = LoadFirstTone(s);
    SecondTone two = LoadSecondTone(s);
    NoiseVoices nz = LoadNoise(s, h);
    Mixer mix = LoadMixer(s);

    // The first step may have flips to walk; the others surely not. The
    // filter's switch holds for the run: each case gets its own loop.
    std::size_t i = 0;
    if (n > 0 && (one.s.walk || two.s.walk)) {
        x[0] = step<true, -1>(s, one, two, nz, mix, h, x[0]);
        i = 1;
    }
    if (one.filtered) {
        for (; i < n; i++) x[i] = step<false, 1>(s, one, two, nz, mix, h, x[i]);
    } else {
        for (; i < n; i++) x[i] = step<false, 0>(s, one, two, nz, mix, h, x[i]);
    }

    Store(one, s);
    Store(two, s);
    Store(nz, s);
    Store(mix, s);
}

void Sound::voices(double h, std::size_t n, double* x) {
    if (h != kH) setStep(h);
    for (Osc555* o : {&osc1, &osc44, &osc51, &osc50}) {
        if (h != o->kDt || o->c != o->kC) o->prepare(h);
    }
    RunVoices(*this, h, n, x);
}

void Sound::Skip() {
    for (const SoundEvent& e : Events()) apply(SoundReg{e.reg}, e.v);
    nEvents = 0;
}

void Sound::Advance(double dt) {
    const double b = rate * dt + pending;
    const auto n = static_cast<std::int64_t>(b);
    pending = b - static_cast<double>(n);
    if (n <= 0) {
        // Too low a rate for one output sample in this call, so no step runs.
        // The writes still take effect, so that the registers the voices see
        // never lag behind what the processor wrote (A and B); the melody's
        // selection follows register B in the same way.
        for (const SoundEvent& e : Events()) apply(SoundReg{e.reg}, e.v);
        nEvents = 0;
        return;
    }
    room(2 * static_cast<std::size_t>(n) + 2);
    const std::int64_t steps = 4 * n;
    const double h = dt / static_cast<double>(steps);
    // The frame is rendered in runs of steps between register writes, at
    // most a buffer's worth at a time: the melody first, then the voices on
    // top, then the output samples.
    std::array<double, runMax> x;
    std::size_t j = 0;
    std::int64_t i = 0;
    while (i < steps) {
        // A write takes effect from the first step starting at or after it.
        while (j < nEvents && static_cast<double>(i) * h >= events[j].t) {
            apply(SoundReg{events[j].reg}, events[j].v);
            j++;
        }
        std::int64_t end = std::min(steps, i + static_cast<std::int64_t>(runMax));
        if (j < nEvents) {
            // The first step that sees the next write: estimated, then
            // settled by the same comparison as above.
            const double t = events[j].t;
            const double guess = std::ceil(t / h);
            std::int64_t e = end;
            if (guess < static_cast<double>(end)) {
                e = guess > static_cast<double>(i) ? static_cast<std::int64_t>(guess) : i + 1;
            }
            while (e > i + 1 && static_cast<double>(e - 1) * h >= t) e--;
            while (e < end && !(static_cast<double>(e) * h >= t)) e++;
            end = e;
        }
        const auto len = static_cast<std::size_t>(end - i);
        mel.render(h, len, x.data());
        voices(h, len, x.data());
        // Each output sample is the mean of four internal ones, passed
        // through the high-pass that removes the voices' and the melody's
        // constant offset.
        auto emit = [this](double sum) {
            const float f = OutputFilter::step(hp, hpX, sum);
            out[outEnd++] = f;
            out[outEnd++] = f;
        };
        std::size_t k = 0;
        for (; k < len && accN != 0; k++) {
            acc += x[k];
            if (++accN == 4) {
                emit(acc);
                acc = 0;
                accN = 0;
            }
        }
        for (; k + 4 <= len; k += 4) {
            emit(((acc + x[k]) + x[k + 1] + x[k + 2]) + x[k + 3]);
            acc = 0;
        }
        for (; k < len; k++) {
            acc += x[k];
            accN++;
        }
        i = end;
    }
    // Writes stamped after the last step's start first sound in the next frame.
    for (; j < nEvents; j++) apply(SoundReg{events[j].reg}, events[j].v);
    nEvents = 0;
}

std::size_t Sound::Drain(std::span<float> dst) {
    const std::size_t n = std::min(dst.size(), Available());
    std::copy_n(out.begin() + static_cast<std::ptrdiff_t>(outBegin), n, dst.begin());
    outBegin += n;
    if (outBegin == outEnd) outBegin = outEnd = 0;
    return n;
}

}  // namespace board
