#pragma once
// The parts of the sound section's step, one struct per voice (the first
// tone, the second tone, the noise and the second envelope, the mixer) and
// the output filter, each with its state in plain fields so that a run of
// steps keeps it in registers and writes it back at the end. Sound::voices
// strings them together; the benchmarks time each on its own.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "board/fmath.h"
#include "board/io.h"
#include "board/sound.h"

namespace board::parts {

// x relaxing toward target for one step, f = exp(-h / tau).
inline double relax(double x, double target, double f) {
    return target + (x - target) * f;
}

// RC time constants, seconds.
inline constexpr double tauCv1Fast = 0.00313684;   // cv1 toward 0.5534 V (B bit 4 set)
inline constexpr double tauCv1Slow = 0.1687216;    // cv1 toward 3.3534 V
inline constexpr double tauFilt1 = 0.000427277;    // first voice low-pass
inline constexpr double tauC22 = 0.30504;          // modulator smoothing
inline constexpr double tauC24Decay = 0.136;       // noise envelope opening (A bit 6 set)
inline constexpr double tauCharge = 0.009044;      // c24 closing, c25 charging (A bit 7 set)
inline constexpr double tauC25Decay = 0.3196;      // c25 discharging
inline constexpr double tauSlow = 6.366197723675813e-05;  // 1 / (2 pi 2500 Hz)

// The 555 control voltage of the modulators: two thirds of the supply.
inline constexpr double modCV = 3.3333333333333335;

// Mixer: each voice reaches the output node through a series resistor and a
// coupling capacitor; the node is loaded by 10 kOhm to ground.
inline constexpr std::array<double, 4> mixR{57000, 30000, 20000, 20000};
inline constexpr std::array<double, 4> mixC{1e-5, 1e-5, 1e-7, 1e-5};
inline constexpr double mixG = 0.0001 + 1 / mixR[0] + 1 / mixR[1] + 1 / mixR[2] + 1 / mixR[3];
inline constexpr std::array<double, 4> mixInvR{1 / mixR[0], 1 / mixR[1], 1 / mixR[2], 1 / mixR[3]};
inline constexpr double mixInvG = 1 / mixG;

inline constexpr double inv5100 = 1.0 / 5100;
inline constexpr double inv10000 = 1.0 / 10000;
inline constexpr double invG50 = 1.0 / 0.000596078431372549;  // 1/5100 + 1/10000 + 1/5000 + 1/10000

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

// The targets for whole-step modulator outputs (each 0 or 4), indexed by
// 2 x osc51's level + osc44's level; the same values as computed above.
inline constexpr std::array<double, 4> c22Targets{c22TargetOf(0, 0), c22TargetOf(0, 4), c22TargetOf(4, 0),
                                           c22TargetOf(4, 4)};

// What a step did to a tone oscillator (ra == rb, clocking a note counter)
// that is not quiet in it.
struct edge {
    double v = 0;  // capacitor voltage after the step
    // 1: one plain edge; 2: one falling edge on which the counter flipped;
    // -1: the step needs the exact path (v unchanged).
    int kind = -1;
};

// Most of the steps of a tone oscillator with a transition hold exactly
// one, and its effect on the capacitor needs no logarithm: after crossing
// the upper threshold at tc = kTh ln x the capacitor discharges from cv for
// the rest of the step, by exp(-(h - tc) / kTl) = kLow x^2 since kTh =
// 2 kTl, which is what the exact path computes too. The moment itself is
// needed only when the counter overflows on that edge, since only then is it
// recorded. Doubtful cases (a crossing within the margin, a second crossing
// in the step) take the exact path.
inline edge toneFall(double v, double cv, const Osc555& o, Note& nt) {
    const double nv = (v - 5) * o.kHigh + 5;
    if (!o.kDouble || !(nv > cv + oscFastMargin)) return {v, -1};
    const bool at = v >= cv;  // a threshold that has just moved below v: at once
    const double x = at ? 1 : (5 - v) / (5 - cv);
    const double lv = cv * (o.kLow * (x * x));
    if (!(lv > cv / 2 + oscFastMargin)) return {v, -1};  // it may rise again in the step
    if (!nt.overflowsNext()) {
        nt.clock(0);  // counts; the time is not recorded
        return {lv, 1};
    }
    nt.clock(at ? 0 : o.kTh * Log(x));
    return {lv, 2};
}

// The same for a rise: crossing the lower threshold at tc = kTl ln y, the
// capacitor then charges from cv / 2 for the rest of the step, by
// exp(-(h - tc) / kTh) = kHigh sqrt(y). A rising edge clocks nothing.
inline edge toneRise(double v, double cv, const Osc555& o) {
    const double nv = v * o.kLow;
    if (!o.kDouble || !(nv < cv / 2 - oscFastMargin)) return {v, -1};
    const double y = v <= cv / 2 ? 1 : v / (cv / 2);
    const double hv = (cv / 2 - 5) * (o.kHigh * std::sqrt(y)) + 5;
    if (!(hv < cv - oscFastMargin)) return {v, -1};  // it may fall again in the step
    return {hv, 1};
}

// The control voltages are clamped so that an oscillator never stalls.
inline double clampCV(double cv) { return std::max(std::min(cv, 4.95), 0.05); }

// The exact path of an oscillator's step, clocking nt on each falling edge
// when it is given; returns the time spent high. One function for all four
// oscillators: it is long, and kept out of the loops that call it.
double exactStep(Osc555& o, Note* nt, double h, double cv);

// A tone oscillator's state while a run keeps it outside the object.
struct toneState {
    double v = 0;       // capacitor voltage
    double lvl = 0;     // the note counter's level in a step without flips: its output
    bool high = false;  // output level
    bool walk = false;  // flips recorded outside a step: the exact path walks them
};

// The rare cases of a tone oscillator's step, out of line: a falling edge on
// which the counter flipped (kind 2), or the exact path (kind -1); returns
// the counter's level in the step, walking its flips. The oscillator's
// state goes in and out through o, never through the caller's locals, so
// that the loop calling this keeps them in registers.
double toneRest(Osc555& o, Note& nt, int kind, double cv, double h);

// One step of a tone oscillator clocking a note counter; returns the
// counter's level in the step. Walk false: the caller knows that st.walk
// is clear (it is set only when a run starts, and the first step clears it).
template <bool Walk = true>
inline double toneStep(Osc555& o, Note& nt, toneState& st, double cv, double h) {
    const bool walk = Walk && st.walk;
    if (!walk && quiet(st.v, st.high, o.kHigh, o.kLow, cv)) return st.lvl;
    const edge e = walk ? edge{} : st.high ? toneFall(st.v, cv, o, nt) : toneRise(st.v, cv, o);
    if (e.kind == 1) {
        st.v = e.v;
        st.high = !st.high;
        return st.lvl;
    }
    o.v = e.v;
    o.high = st.high;
    const double level = toneRest(o, nt, e.kind, cv, h);
    st.v = o.v;
    st.high = o.high;
    st.walk = false;
    st.lvl = nt.out ? 1 : 0;
    return level;
}

// A modulator's state while a run keeps it outside the object, and its mean
// output over the last step, counting 4 V while high.
struct modState {
    double v = 0;
    double mean = 0;
    bool high = false;
};

// A modulator's step that is not quiet: the exact path through o (as for
// toneRest); returns the mean output.
double modEdge(Osc555& o, double h);

// The same with the state in a run's locals.
inline void modEdge(Osc555& o, modState& m, double h) {
    o.v = m.v;
    o.high = m.high;
    m.mean = modEdge(o, h);
    m.v = o.v;
    m.high = o.high;
}

// The voices over one run of steps with the registers held: each keeps its
// state in locals for the run (written back at its end) and makes every
// choice the register bits make once. One step of each is independent of
// the others until the mixer sums them.

// The first tone: a control voltage gliding between two targets sets osc1's
// thresholds; note1 divides it; a low-pass filter may follow.
struct FirstTone {
    double target, factor;  // of the glide
    double kFilter;
    bool filtered;
    double cv, filt;
    toneState s;

    // Walk as for toneStep; Filter 1 or 0 when the caller knows filtered
    // (true or false), -1 when it does not.
    template <bool Walk = true, int Filter = -1>
    double step(Osc555& o, Note& nt, double h) {
        cv = relax(cv, target, factor);
        const double d = toneStep<Walk>(o, nt, s, clampCV(cv), h);
        if (Filter == 1 || (Filter == -1 && filtered)) {
            filt = relax(filt, 100 * (3.4 * d) / 110, kFilter);
            return filt;
        }
        // Bypassed: the filter capacitor keeps discharging meanwhile.
        filt = relax(filt, 0, kFilter);
        return 3.4 * d;
    }
};

struct SecondTone {
    double gain, k22, k44H, k44L, k51H, k51L;
    modState m44, m51;
    double c22;
    toneState s;

    // Walk as for toneStep.
    template <bool Walk = true>
    double step(Osc555& o44, Osc555& o51, Osc555& o50, Note& nt, double h) {
        const bool q44 = quiet(m44.v, m44.high, k44H, k44L, modCV);
        const bool q51 = quiet(m51.v, m51.high, k51H, k51L, modCV);
        double t22;
        if (q44 && q51) [[likely]] {
            m44.mean = m44.high ? 4 : 0;
            m51.mean = m51.high ? 4 : 0;
            t22 = c22Targets[(m51.high ? 2 : 0) + (m44.high ? 1 : 0)];
        } else {
            if (q44) {
                m44.mean = m44.high ? 4 : 0;
            } else {
                modEdge(o44, m44, h);
            }
            if (q51) {
                m51.mean = m51.high ? 4 : 0;
            } else {
                modEdge(o51, m51, h);
            }
            t22 = c22TargetOf(m51.mean, m44.mean);
        }
        c22 = relax(c22, t22, k22);
        // Node fed by c22 through 5100 ohms, osc44 through 10000 ohms and 5 V
        // through 5000 ohms, 10000 ohms to ground (divisions by the constants
        // done as multiplications by their reciprocals).
        const double cv = clampCV((c22 * inv5100 + m44.mean * inv10000 + 0.001) * invG50);
        return gain * toneStep<Walk>(o50, nt, s, cv, h);
    }
};

// The noise and the second envelope: the envelopes also speed up the shift
// register's clock, from 588 Hz at rest to 6913 Hz; a 400 Hz sampler holds
// a slow copy of the noise bit for the low-passed voice.
struct NoiseVoices {
    // The two envelopes c24 and c25 side by side (lanes 0 and 1), each
    // relaxing toward its target t by its factor f.
    std::array<double, 2> t, f;
    double slowStep, kSlow;
    std::array<double, 2> env;
    double clk, slowP, smooth;
    std::uint32_t reg;
    bool bit, slowBit;

    void step(double h, double& v3, double& v4) {
        for (std::size_t j = 0; j < 2; j++) env[j] = relax(env[j], t[j], f[j]);
        const double c24 = env[0], c25 = env[1];
        clk += (588 + (1 - c24 + c25) * 6325 * 0.5) * h;
        // The register shifts once in tens of steps, the sampler once in
        // hundreds: the branches are marked so that the usual step runs
        // straight through.
        if (clk >= 1) [[unlikely]] {
            while (clk >= 1) {
                clk -= 1;
                reg = shiftNoise(reg);
                bit = (reg & 1) != 0;
            }
        }
        slowP += slowStep;
        if (slowP >= 1) [[unlikely]] {
            slowP -= std::floor(slowP);
            slowBit = bit;
        }
        v3 = 1.37 * (bit ? 0 : 1 - c24);
        smooth = relax(smooth, slowBit ? 0 : c25, kSlow);
        v4 = 1.37 * smooth;
    }
};

// The mixer, with the coupling capacitors' voltages from the previous step;
// returns the output node's voltage. Divisions by the constant resistances
// and capacitances are done as multiplications by reciprocals (kept per step
// length): this differs from dividing only in the last bit of each term.
struct Mixer {
    std::array<double, 4> k;    // h / C of each coupling capacitor
    std::array<double, 4> cap;  // volts on the coupling capacitors

    // Lane by lane, so that the compiler can pair the branches in vector
    // registers; each lane does what the scalar formula does, and the sum
    // keeps its order.
    double step(double v1, double v2, double v3, double v4) {
        const std::array<double, 4> v{v1, v2, v3, v4};
        std::array<double, 4> e, a;
        for (std::size_t j = 0; j < 4; j++) e[j] = v[j] - cap[j];
        for (std::size_t j = 0; j < 4; j++) a[j] = e[j] * mixInvR[j];
        const double u = (a[0] + a[1] + a[2] + a[3]) * mixInvG;
        for (std::size_t j = 0; j < 4; j++) cap[j] += (e[j] - u) * mixInvR[j] * k[j];
        return u;
    }

    // The internal sample of a step: the melody's level mel and the mixer's
    // output node u, scaled to the output's range.
    static double sample(double mel, double u) { return (mel * 0.5 + u * 40000 * 0.6 * 3.0517578125e-05) * 1.4; }
};

// The output filter: each output sample is the mean of four internal ones,
// passed through the high-pass that removes the voices' and the melody's
// constant offset. sum is the four samples' sum; hp and hpX are the
// filter's last output and input.
struct OutputFilter {
    static float step(double& hp, double& hpX, double sum) {
        const double y = sum * 0.25;
        const double o = y - hpX + hp * 0.99974;
        hpX = y;
        hp = o;
        return static_cast<float>(o);
    }
};

// Each part's state taken from the sound section for a run of steps with its
// registers held, and written back after the run. The section's per-step
// factors must be current for the step length (Sound::voices sees to it);
// the noise also takes the step length h.
inline FirstTone LoadFirstTone(const Sound& s) {
    const bool fast = (s.lb & SndBGlide) != 0;
    return {fast ? 0.5534 : 3.3534, fast ? s.kCv1Fast : s.kCv1Slow, s.kFilt1, (s.lb & SndBFilter) != 0, s.cv1, s.filt1,
            toneState{s.osc1.v, s.note1.out ? 1.0 : 0.0, s.osc1.high, s.note1.nToggle != 0 || s.note1.foldN != 0}};
}

inline void Store(const FirstTone& p, Sound& s) {
    s.cv1 = p.cv;
    s.filt1 = p.filt;
    s.osc1.v = p.s.v;
    s.osc1.high = p.s.high;
}

inline SecondTone LoadSecondTone(const Sound& s) {
    return {(s.la & SndAModCap2) ? 1.7 : 3.4, s.kC22, s.osc44.kHigh, s.osc44.kLow, s.osc51.kHigh, s.osc51.kLow,
            modState{s.osc44.v, 0, s.osc44.high}, modState{s.osc51.v, 0, s.osc51.high}, s.c22,
            toneState{s.osc50.v, s.note2.out ? 1.0 : 0.0, s.osc50.high, s.note2.nToggle != 0 || s.note2.foldN != 0}};
}

inline void Store(const SecondTone& p, Sound& s) {
    s.c22 = p.c22;
    s.osc44.v = p.m44.v;
    s.osc44.high = p.m44.high;
    s.osc51.v = p.m51.v;
    s.osc51.high = p.m51.high;
    s.osc50.v = p.s.v;
    s.osc50.high = p.s.high;
}

inline NoiseVoices LoadNoise(const Sound& s, double h) {
    const bool noise = (s.la & SndANoise) != 0, env2 = (s.la & SndAEnv2) != 0;
    return {{noise ? 0.0 : 1.0, env2 ? 1.0 : 0.0},
            {noise ? s.kC24Decay : s.kCharge, env2 ? s.kCharge : s.kC25Decay},
            400 * h,
            s.kSlow,
            {s.c24, s.c25},
            s.noiseClk, s.slowPhase, s.slowSmooth, s.lfsr, s.noiseBit, s.slowBit};
}

inline void Store(const NoiseVoices& p, Sound& s) {
    s.c24 = p.env[0];
    s.c25 = p.env[1];
    s.noiseClk = p.clk;
    s.slowPhase = p.slowP;
    s.slowSmooth = p.smooth;
    s.lfsr = p.reg;
    s.noiseBit = p.bit;
    s.slowBit = p.slowBit;
}

inline Mixer LoadMixer(const Sound& s) { return {s.kMix, s.cap}; }

inline void Store(const Mixer& p, Sound& s) { s.cap = p.cap; }

// A run of n steps of h seconds of the voices and the mixer with the
// registers held, as Sound::voices takes it (which first makes the per-step
// factors current for h): x[i] holds the melody level of step i on entry
// and the internal sample of step i on return.
void RunVoices(Sound& s, double h, std::size_t n, double* x);

}  // namespace board::parts
