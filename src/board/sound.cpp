#include "board/sound.h"

#include "board/io.h"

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
constexpr std::array<double, 4> c22Targets{c22TargetOf(0, 0), c22TargetOf(0, 4), c22TargetOf(4, 0),
                                           c22TargetOf(4, 4)};

}  // namespace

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

namespace {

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
double exactStep(Osc555& o, Note* nt, double h, double cv) {
    if (nt == nullptr) return o.runExact(h, cv, [](double) {});
    return o.runExact(h, cv, [nt](double t) { nt->clock(t); });
}

// A tone oscillator's state while a run keeps it outside the object.
struct toneState {
    double v = 0;       // capacitor voltage
    double lvl = 0;     // the note counter's level in a step without flips: its output
    bool high = false;  // output level
    bool walk = false;  // flips recorded outside a step: the exact path walks them
};

// The rare cases of a tone oscillator's step, out of line: a falling edge on
// which the counter flipped (kind 2), or the exact path (kind -1). The level
// walks the step's flips; the state goes in and out by value so that the
// loop calling this keeps it in registers.
toneState toneRest(Osc555& o, Note& nt, toneState st, int kind, double cv, double h, double& level) {
    if (kind == 2) {
        st.high = false;
    } else {
        o.v = st.v;
        o.high = st.high;
        exactStep(o, &nt, h, cv);
        st.v = o.v;
        st.high = o.high;
        st.walk = false;
    }
    level = nt.level(h);
    st.lvl = nt.out ? 1 : 0;
    return st;
}

// One step of a tone oscillator clocking a note counter; returns the
// counter's level in the step.
inline double toneStep(Osc555& o, Note& nt, toneState& st, double cv, double h) {
    if (!st.walk && quiet(st.v, st.high, o.kHigh, o.kLow, cv)) return st.lvl;
    const edge e = st.walk ? edge{} : st.high ? toneFall(st.v, cv, o, nt) : toneRise(st.v, cv, o);
    st.v = e.v;
    if (e.kind == 1) {
        st.high = !st.high;
        return st.lvl;
    }
    double level = 0;
    st = toneRest(o, nt, st, e.kind, cv, h, level);
    return level;
}

// A modulator's state while a run keeps it outside the object, and its mean
// output over the last step, counting 4 V while high.
struct modState {
    double v = 0;
    double mean = 0;
    bool high = false;
};

// A modulator's step that is not quiet: the exact path.
modState modEdge(Osc555& o, modState st, double h) {
    o.v = st.v;
    o.high = st.high;
    const double hi = exactStep(o, nullptr, h, modCV);
    return {o.v, meanOut(hi, h), o.high};
}

}  // namespace

namespace {

// The voices over one run of steps with the registers held: each keeps its
// state in locals for the run (written back at its end) and makes every
// choice the register bits make once. One step of each is independent of
// the others until the mixer sums them.

// The first tone: a control voltage gliding between two targets sets osc1's
// thresholds; note1 divides it; a low-pass filter may follow.
struct firstTone {
    double target, factor;  // of the glide
    double kFilter;
    bool filtered;
    double cv, filt;
    toneState s;

    double step(Osc555& o, Note& nt, double h) {
        cv = relax(cv, target, factor);
        const double d = toneStep(o, nt, s, clampCV(cv), h);
        if (filtered) {
            filt = relax(filt, 100 * (3.4 * d) / 110, kFilter);
            return filt;
        }
        // Bypassed: the filter capacitor keeps discharging meanwhile.
        filt = relax(filt, 0, kFilter);
        return 3.4 * d;
    }
};

// The second tone: two modulators, one through a slow smoothing capacitor,
// move osc50's control voltage; note2 divides it. The modulators' outputs
// count 4 V while high; in a step without a transition that is 4 or 0, and
// the target of c22 one of four.
struct secondTone {
    double gain, k22, k44H, k44L, k51H, k51L;
    modState m44, m51;
    double c22;
    toneState s;

    double step(Osc555& o44, Osc555& o51, Osc555& o50, Note& nt, double h) {
        const bool q44 = quiet(m44.v, m44.high, k44H, k44L, modCV);
        const bool q51 = quiet(m51.v, m51.high, k51H, k51L, modCV);
        double t22;
        if (q44 && q51) {
            m44.mean = m44.high ? 4 : 0;
            m51.mean = m51.high ? 4 : 0;
            t22 = c22Targets[(m51.high ? 2 : 0) + (m44.high ? 1 : 0)];
        } else {
            if (q44) {
                m44.mean = m44.high ? 4 : 0;
            } else {
                m44 = modEdge(o44, m44, h);
            }
            if (q51) {
                m51.mean = m51.high ? 4 : 0;
            } else {
                m51 = modEdge(o51, m51, h);
            }
            t22 = c22TargetOf(m51.mean, m44.mean);
        }
        c22 = relax(c22, t22, k22);
        // Node fed by c22 through 5100 ohms, osc44 through 10000 ohms and 5 V
        // through 5000 ohms, 10000 ohms to ground (divisions by the constants
        // done as multiplications by their reciprocals).
        const double cv = clampCV((c22 * inv5100 + m44.mean * inv10000 + 0.001) * invG50);
        return gain * toneStep(o50, nt, s, cv, h);
    }
};

// The noise and the second envelope: the envelopes also speed up the shift
// register's clock, from 588 Hz at rest to 6913 Hz; a 400 Hz sampler holds
// a slow copy of the noise bit for the low-passed voice.
struct noiseVoices {
    double t24, f24, t25, f25, slowStep, kSlow;
    double c24, c25, clk, slowP, smooth;
    std::uint32_t reg;
    bool bit, slowBit;

    void step(double h, double& v3, double& v4) {
        c24 = relax(c24, t24, f24);
        c25 = relax(c25, t25, f25);
        clk += (588 + (1 - c24 + c25) * 6325 * 0.5) * h;
        while (clk >= 1) {
            clk -= 1;
            reg = shiftNoise(reg);
            bit = (reg & 1) != 0;
        }
        slowP += slowStep;
        if (slowP >= 1) {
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
struct mixer {
    std::array<double, 4> k;  // h / C of each coupling capacitor
    double cap0, cap1, cap2, cap3;

    double step(double v1, double v2, double v3, double v4) {
        const double e0 = v1 - cap0;
        const double e1 = v2 - cap1;
        const double e2 = v3 - cap2;
        const double e3 = v4 - cap3;
        const double u = (e0 * mixInvR[0] + e1 * mixInvR[1] + e2 * mixInvR[2] + e3 * mixInvR[3]) * mixInvG;
        cap0 += (e0 - u) * mixInvR[0] * k[0];
        cap1 += (e1 - u) * mixInvR[1] * k[1];
        cap2 += (e2 - u) * mixInvR[2] * k[2];
        cap3 += (e3 - u) * mixInvR[3] * k[3];
        return u;
    }
};

}  // namespace

void Sound::voices(double h, std::size_t n, double* x) {
    if (h != kH) setStep(h);
    for (Osc555* o : {&osc1, &osc44, &osc51, &osc50}) {
        if (h != o->kDt || o->c != o->kC) o->prepare(h);
    }
    const bool fast1 = (lb & SndBGlide) != 0;
    firstTone one{fast1 ? 0.5534 : 3.3534, fast1 ? kCv1Fast : kCv1Slow, kFilt1, (lb & SndBFilter) != 0, cv1, filt1,
                  toneState{osc1.v, note1.out ? 1.0 : 0.0, osc1.high, note1.nToggle != 0 || note1.foldN != 0}};
    secondTone two{(la & SndAModCap2) ? 1.7 : 3.4, kC22, osc44.kHigh, osc44.kLow, osc51.kHigh, osc51.kLow,
                   modState{osc44.v, 0, osc44.high}, modState{osc51.v, 0, osc51.high}, c22,
                   toneState{osc50.v, note2.out ? 1.0 : 0.0, osc50.high, note2.nToggle != 0 || note2.foldN != 0}};
    const bool noise = (la & SndANoise) != 0, env2 = (la & SndAEnv2) != 0;
    noiseVoices nz{noise ? 0.0 : 1.0, noise ? kC24Decay : kCharge, env2 ? 1.0 : 0.0, env2 ? kCharge : kC25Decay,
                   400 * h, kSlow, c24, c25, noiseClk, slowPhase, slowSmooth, lfsr, noiseBit, slowBit};
    mixer mix{kMix, cap[0], cap[1], cap[2], cap[3]};

    for (std::size_t i = 0; i < n; i++) {
        const double v1 = one.step(osc1, note1, h);
        const double v2 = two.step(osc44, osc51, osc50, note2, h);
        double v3, v4;
        nz.step(h, v3, v4);
        const double u = mix.step(v1, v2, v3, v4);
        x[i] = (x[i] * 0.5 + u * 40000 * 0.6 * 3.0517578125e-05) * 1.4;
    }

    cv1 = one.cv;
    filt1 = one.filt;
    osc1.v = one.s.v;
    osc1.high = one.s.high;
    c22 = two.c22;
    osc44.v = two.m44.v;
    osc44.high = two.m44.high;
    osc51.v = two.m51.v;
    osc51.high = two.m51.high;
    osc50.v = two.s.v;
    osc50.high = two.s.high;
    c24 = nz.c24;
    c25 = nz.c25;
    noiseClk = nz.clk;
    slowPhase = nz.slowP;
    slowSmooth = nz.smooth;
    lfsr = nz.reg;
    noiseBit = nz.bit;
    slowBit = nz.slowBit;
    cap = {mix.cap0, mix.cap1, mix.cap2, mix.cap3};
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
            const double y = sum * 0.25;
            const double o = y - hpX + hp * 0.99974;
            hpX = y;
            hp = o;
            const float f = static_cast<float>(o);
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
