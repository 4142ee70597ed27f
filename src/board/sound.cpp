#include "board/sound.h"

#include <algorithm>
#include <cmath>

namespace board {

namespace {

// x relaxing toward target for one step, f = exp(-h / tau).
inline double relax(double x, double target, double f) {
    return target + (x - target) * f;
}

// RC time constants, seconds.
constexpr double tauCv1Fast = 0.00313684;   // cv1 toward 0.5534 V (B bit 4 set)
constexpr double tauCv1Slow = 0.1687216;    // cv1 toward 3.3534 V
constexpr double tauFilt1 = 0.000427277;    // first voice low-pass
constexpr double tauC22 = 0.30504;          // modulator smoothing
constexpr double tauC24Decay = 0.136;       // noise envelope opening (A bit 6 set)
constexpr double tauCharge = 0.009044;      // c24 closing, c25 charging (A bit 7 set)
constexpr double tauC25Decay = 0.3196;      // c25 discharging
constexpr double tauSlow = 6.366197723675813e-05;  // 1 / (2 pi 2500 Hz)

// The 555 control voltage of the modulators: two thirds of the supply.
constexpr double modCV = 3.3333333333333335;

// Mixer: each voice reaches the output node through a series resistor and a
// coupling capacitor; the node is loaded by 10 kOhm to ground.
constexpr std::array<double, 4> mixR{57000, 30000, 20000, 20000};
constexpr std::array<double, 4> mixC{1e-5, 1e-5, 1e-7, 1e-5};
constexpr double mixG = 0.0001 + 1 / mixR[0] + 1 / mixR[1] + 1 / mixR[2] + 1 / mixR[3];
constexpr std::array<double, 4> mixInvR{1 / mixR[0], 1 / mixR[1], 1 / mixR[2], 1 / mixR[3]};
constexpr double mixInvG = 1 / mixG;

constexpr double inv5100 = 1.0 / 5100;
constexpr double inv10000 = 1.0 / 10000;
constexpr double invG50 = 1.0 / 0.000596078431372549;  // 1/5100 + 1/10000 + 1/5000 + 1/10000

// Enough reserved output for two frames at rates up to this; a frame is
// drained every tick, so one frame's worth plus a margin is what is in use.
constexpr std::int64_t reserveRateMax = 384000;

// Mean output of a modulator over a step in which it was high for hi
// seconds. The modulators run far slower than the step rate, so nearly every
// step is wholly high or wholly low, and those two results (exactly 4 and 0)
// need no division.
inline double meanOut(double hi, double h) {
    if (hi == h) return 4;
    if (hi == 0) return 0;
    return 4 * hi / h;
}

// The node fed by the two modulators (through 10200 and 10000 ohms) and by
// 5 V through 5000 ohms, with 10000 ohms to ground; half of the sum of it and
// the slow modulator is what c22 charges toward.
constexpr double c22TargetOf(double a51, double a44) {
    const double n22 = (a51 / 10200 + a44 / 10000 + 0.001) / 0.0004980392156862745;
    return 0.5 * (a51 + n22);
}

// The four values for whole-step modulator outputs, computed as above.
constexpr std::array<double, 4> c22Targets{c22TargetOf(0, 0), c22TargetOf(0, 4), c22TargetOf(4, 0),
                                           c22TargetOf(4, 4)};

inline double c22Target(double a51, double a44) {
    const bool whole51 = a51 == 0 || a51 == 4;
    const bool whole44 = a44 == 0 || a44 == 4;
    if (whole51 && whole44) return c22Targets[(a51 == 4 ? 2 : 0) + (a44 == 4 ? 1 : 0)];
    return c22TargetOf(a51, a44);
}

}  // namespace

Sound NewSound() {
    Sound s;
    s.A = 0;
    s.B = 0;
    s.osc1 = {47000, 47000, 1e-9};
    s.note1.data = 15;
    s.osc44 = {47000, 100000, 1e-8};
    s.osc51 = {510000, 510000, 1e-6};
    s.osc50 = {20000, 20000, 1e-9};
    s.c22 = 2.0;
    s.note2.data = 15;
    s.c24 = 1.0;
    s.lfsr = 0;
    s.mel.init();
    s.SetRate(48000);
    return s;
}

void Sound::SetRate(std::int64_t n) {
    rate = static_cast<double>(n);
    const std::int64_t r = std::clamp<std::int64_t>(n, 0, reserveRateMax);
    // Two frames of stereo samples, plus the sample a frame's rounding can add.
    out.reserve(static_cast<std::size_t>(r / 30 * 2 + 16));
    events.reserve(256);
}

void Sound::WriteA(double t, std::uint8_t v) {
    A = v;
    events.push_back({t, 65, v});
}

void Sound::WriteB(double t, std::uint8_t v) {
    B = v;
    events.push_back({t, 66, v});
}

void Sound::apply(std::uint8_t reg, std::uint8_t v) {
    if (reg == 65) {
        note2.data = v & 0x0F;
        // Bits 5-4 switch capacitors across osc44's timing capacitor; its
        // voltage does not jump, so the running phase continues.
        osc44.c = (v & 0x10 ? 4.8e-7 : 1e-8) + (v & 0x20 ? 1e-6 : 0);
        la = v;
    } else if (reg == 66) {
        note1.data = v & 0x0F;
        lb = v;
        mel.tune(v >> 6);
    }
}

void Sound::setStep(double h) {
    kH = h;
    kCv1Fast = std::exp(-h / tauCv1Fast);
    kCv1Slow = std::exp(-h / tauCv1Slow);
    kFilt1 = std::exp(-h / tauFilt1);
    kC22 = std::exp(-h / tauC22);
    kC24Decay = std::exp(-h / tauC24Decay);
    kCharge = std::exp(-h / tauCharge);
    kC25Decay = std::exp(-h / tauC25Decay);
    kSlow = std::exp(-h / tauSlow);
    for (std::size_t k = 0; k < 4; k++) kMix[k] = h / mixC[k];
}

double Sound::tick(double h) {
    if (h != kH) setStep(h);

    // First tone: a control voltage gliding between two targets sets osc1's
    // thresholds; note1 divides it.
    cv1 = (lb & 0x10) ? relax(cv1, 0.5534, kCv1Fast) : relax(cv1, 3.3534, kCv1Slow);
    osc1.run(h, cv1, [this](double t) { note1.clock(t); });
    const double d1 = note1.level(h);
    double v1;
    if (lb & 0x20) {
        filt1 = relax(filt1, 100 * (3.4 * d1) / 110, kFilt1);
        v1 = filt1;
    } else {
        // Bypassed: the filter capacitor keeps discharging meanwhile.
        filt1 = relax(filt1, 0, kFilt1);
        v1 = 3.4 * d1;
    }

    // Second tone: two modulators, one through a slow smoothing capacitor,
    // move osc50's control voltage; note2 divides it. Their outputs count
    // 4 V while high.
    const double a44 = meanOut(osc44.run(h, modCV), h);
    const double a51 = meanOut(osc51.run(h, modCV), h);
    c22 = relax(c22, c22Target(a51, a44), kC22);
    // Node fed by c22 through 5100 ohms, osc44 through 10000 ohms and 5 V
    // through 5000 ohms, 10000 ohms to ground (divisions by the constants
    // done as multiplications by their reciprocals).
    const double cv2 = (c22 * inv5100 + a44 * inv10000 + 0.001) * invG50;
    osc50.run(h, cv2, [this](double t) { note2.clock(t); });
    const double d2 = note2.level(h);
    const double v2 = (la & 0x20) ? 1.7 * d2 : 3.4 * d2;

    // Envelopes.
    c24 = (la & 0x40) ? relax(c24, 0, kC24Decay) : relax(c24, 1, kCharge);
    c25 = (la & 0x80) ? relax(c25, 1, kCharge) : relax(c25, 0, kC25Decay);

    // Noise: the envelopes also speed up the shift register's clock, from
    // 588 Hz at rest to 6913 Hz.
    noiseClk += (588 + (1 - c24 + c25) * 6325 * 0.5) * h;
    while (noiseClk >= 1) {
        noiseClk -= 1;
        lfsr = shiftNoise(lfsr);
        noiseBit = (lfsr & 1) != 0;
    }
    slowPhase += 400 * h;
    if (slowPhase >= 1) {
        slowPhase -= std::floor(slowPhase);
        slowBit = noiseBit;
    }
    const double v3 = 1.37 * (noiseBit ? 0 : 1 - c24);
    slowSmooth = relax(slowSmooth, slowBit ? 0 : c25, kSlow);
    const double v4 = 1.37 * slowSmooth;

    // Mixer, with the coupling capacitors' voltages from the previous step.
    // Divisions by the constant resistances and capacitances are done as
    // multiplications by reciprocals (kept per step length): this differs
    // from dividing only in the last bit of each term.
    const std::array<double, 4> vk{v1, v2, v3, v4};
    double current = 0;
    for (std::size_t k = 0; k < 4; k++) current += (vk[k] - cap[k]) * mixInvR[k];
    const double u = current * mixInvG;
    for (std::size_t k = 0; k < 4; k++) cap[k] += (vk[k] - cap[k] - u) * mixInvR[k] * kMix[k];

    const double m = mel.tick(h);
    return (m * 0.5 + u * 40000 * 0.6 * 3.0517578125e-05) * 1.4;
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
        for (const event& e : events) apply(e.reg, e.v);
        events.clear();
        return;
    }
    const std::int64_t steps = 4 * n;
    const double h = dt / static_cast<double>(steps);
    std::size_t j = 0;
    for (std::int64_t i = 0; i < steps; i++) {
        // A write takes effect from the first step starting at or after it.
        const double s = static_cast<double>(i) * h;
        while (j < events.size() && s >= events[j].t) {
            apply(events[j].reg, events[j].v);
            j++;
        }
        acc += tick(h);
        accN++;
        if (accN == 4) {
            const double y = acc * 0.25;
            acc = 0;
            accN = 0;
            // High-pass: removes the voices' and the melody's constant offset.
            const double o = y - hpX + hp * 0.99974;
            hpX = y;
            hp = o;
            const float f = static_cast<float>(o);
            out.push_back(f);
            out.push_back(f);
        }
    }
    // Writes stamped after the last step's start first sound in the next frame.
    for (; j < events.size(); j++) apply(events[j].reg, events[j].v);
    events.clear();
}

std::size_t Sound::Drain(std::span<float> dst) {
    const std::size_t n = std::min(dst.size(), out.size());
    std::copy_n(out.begin(), n, dst.begin());
    out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
}

}  // namespace board
