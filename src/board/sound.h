#pragma once
// The board's sound section: two 8-bit write-only registers (A and B) steer a
// handful of discrete analogue voices (555 oscillators, divide-by-n counters,
// RC glides and envelopes, a noise shift register, a resistive mixer) and a
// small melody sequencer. Writes are queued with their time inside the frame
// and replayed against a clock four times the output rate once per frame.
//
// The voices are modelled in physical units (ohms, farads, seconds, volts
// against 5 V) and every RC network is stepped with its exact exponential
// response. Fields are public so that a test can set up any state directly.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "archive/archive.h"
#include "board/fmath.h"
#include "board/io.h"
#include "board/melody.h"

namespace board {

// One queued register write: t seconds since the start of the current frame,
// the register's code (a SoundReg; a loaded state may hold any byte, and
// other codes do nothing), value v.
struct SoundEvent {
    double t = 0;
    std::uint8_t reg = 0;
    std::uint8_t v = 0;
};

// A queued write in a save state, in both directions (see archive.h).
template <class Ar, archive::Of<SoundEvent> E>
void Walk(Ar& ar, E& e) {
    ar.Finite(e.t);
    ar.U8(e.reg);
    ar.U8(e.v);
}

// One 555 timer wired as an astable oscillator on a 5 V supply. While high the
// capacitor charges toward 5 V through ra + rb up to the control voltage; while
// low it discharges toward 0 V through rb down to half of it.
struct Osc555 {
    double ra = 0;     // ohms
    double rb = 0;     // ohms
    double c = 0;      // farads
    double v = 0;      // volts on the timing capacitor
    bool high = false;  // output level

    // The time constants kTh = (ra + rb) c (charging) and kTl = rb c
    // (discharging), and exp(-dt/T) of each for a whole step of length kDt,
    // with the capacitance kC; recomputed when the step or c changes. ra and
    // rb are fixed when the oscillator is built (set kDt to -1 after changing
    // them).
    double kDt = -1, kC = -1;
    double kTh = 0, kTl = 0, kHigh = 0, kLow = 0;
    bool kDouble = false;  // ra == rb: kTh is exactly 2 kTl

    // Advances dt seconds with control voltage cv (clamped to 0.05..4.95 V so
    // that the oscillator never stalls). cb(t) is called for every high-to-low
    // transition, t in seconds from the step's start. Returns the seconds spent
    // high within the step.
    template <class CB>
    double run(double dt, double cv, CB&& cb);
    double run(double dt, double cv) {
        return run(dt, cv, [](double) {});
    }

    // The step with its transitions, each timed with a logarithm; cv is
    // already clamped and the factors are current.
    template <class CB>
    double runExact(double dt, double cv, CB&& cb);
    // Sets the cached factors for step dt and the current c.
    void prepare(double dt);
};

// The board's timing capacitors lie between 1 nF and 1.5 uF (a margin
// above): a state with a much smaller one would flip its oscillator without
// end.
inline constexpr double oscMinCap = 1e-9, oscMaxCap = 1e-5;

// An oscillator in a save state, in both directions (see archive.h): its
// capacitor, voltage and level. The resistors are fixed by the board, and
// the cached factors follow from c and the step length.
template <class Ar, archive::Of<Osc555> O>
void Walk(Ar& ar, O& o) {
    ar.Real(o.c, oscMinCap, oscMaxCap, "a timing capacitor is out of range");
    ar.Finite(o.v);
    ar.Bool(o.high);
    if constexpr (Ar::Reading) {
        o.kDt = -1;
        o.kC = -1;
    }
}

// Most steps of an oscillator hold no transition (the fastest one runs about
// three steps per period at the usual rate). Whether the threshold is crossed
// can be decided by comparing the voltage the capacitor would reach over the
// whole step with the threshold, which needs no logarithm; the margin keeps
// the doubtful cases on the exact path, so both paths give the same result.
inline constexpr double oscFastMargin = 1e-9;

// A step without a transition of an oscillator at voltage v, level high,
// with the step's factors kHigh and kLow and the control voltage cv: moves v
// and returns true, or returns false (v unchanged) when the step may cross a
// threshold and needs the exact path.
inline bool quiet(double& v, bool high, double kHigh, double kLow, double cv) {
    if (high) {
        const double nv = (v - 5) * kHigh + 5;
        if (nv < cv - oscFastMargin) {
            v = nv;
            return true;
        }
    } else {
        const double nv = v * kLow;
        if (nv > cv / 2 + oscFastMargin) {
            v = nv;
            return true;
        }
    }
    return false;
}

template <class CB>
inline double Osc555::run(double dt, double cv, CB&& cb) {
    if (cv > 4.95) cv = 4.95;
    if (cv < 0.05) cv = 0.05;
    if (dt != kDt || c != kC) prepare(dt);
    if (quiet(v, high, kHigh, kLow, cv)) return high ? dt : 0;
    return runExact(dt, cv, cb);
}

inline void Osc555::prepare(double dt) {
    kDt = dt;
    kC = c;
    kTh = (ra + rb) * c;
    kTl = rb * c;
    kDouble = ra == rb;
    kHigh = Exp(-dt / kTh);
    kLow = Exp(-dt / kTl);
}

template <class CB>
double Osc555::runExact(double dt, double cv, CB&& cb) {
    const double th = kTh;
    const double tl = kTl;
    // The factor for the rest of the step after a phase change at t + tc,
    // exp(-(dt - t - tc) / T), when it is known without an exponential: for
    // the first change in the step (t = 0) with ra = rb, where the charging
    // time constant is exactly twice the discharging one, it is the whole
    // step's factor times the log's argument squared (after a fall) or its
    // square root (after a rise). Negative: not known.
    double rest = -1;
    double t = 0;
    double hi = 0;
    while (t < dt) {
        if (high) {
            // A capacitor already at or beyond a threshold that has just moved
            // switches at once: a phase of zero length.
            const double x = v >= cv ? 1 : (5 - v) / (5 - cv);
            const double tc = v >= cv ? 0 : th * Log(x);
            if (t + tc <= dt) {
                v = cv;
                high = false;
                hi += tc;
                cb(t + tc);
                rest = t == 0 && kDouble ? kLow * (x * x) : -1;
                t += tc;
            } else {
                const double f = t == 0 ? kHigh : rest >= 0 ? rest : Exp(-(dt - t) / th);
                v = (v - 5) * f + 5;
                hi += dt - t;
                t = dt;
            }
        } else {
            const double y = v <= cv / 2 ? 1 : v / (cv / 2);
            const double tc = v <= cv / 2 ? 0 : tl * Log(y);
            if (t + tc <= dt) {
                v = cv / 2;
                high = true;
                rest = t == 0 && kDouble ? kHigh * std::sqrt(y) : -1;
                t += tc;
            } else {
                const double f = t == 0 ? kLow : rest >= 0 ? rest : Exp(-(dt - t) / tl);
                v = v * f;
                t = dt;
            }
        }
    }
    return hi;
}

// Room for the flips of one step. At 48828 samples per second a step is
// 5.12 us and no counter flips more than once in it; at very low rates
// (long steps) a full list is folded into a running high time, which gives
// the same result as walking an unbounded list.
inline constexpr std::size_t noteToggleMax = 32;

// A 4-bit presettable counter clocked by an oscillator, with a toggling
// output: preset p (0-14) divides the clock by 16 - p and the output is a
// square wave at clock / (2 (16 - p)); preset 15 holds the counter.
struct Note {
    std::uint8_t data = 0;   // preset 0-15
    std::uint8_t count = 0;  // current count
    bool out = false;        // output level
    // Times within the current step (seconds from its start) at which out
    // flipped, oldest first; nToggle of them are in use.
    std::array<double, noteToggleMax> toggle{};
    std::size_t nToggle = 0;
    // Flips of the current step already folded out of the list: how many,
    // the high time from the step's start to the last of them, and its time.
    std::int64_t foldN = 0;
    double foldHigh = 0;
    double foldP = 0;

    // One clock edge at t seconds from the step's start. A new preset takes
    // effect at the next overflow; the running count is not disturbed.
    void clock(double t) {
        if (data == 15) return;
        count = static_cast<std::uint8_t>(count + 1);
        if (count > 15) {
            count = data;
            if (nToggle == noteToggleMax) fold();
            out = !out;
            toggle[nToggle++] = t;
        }
    }

    // Whether the next clock edge overflows the counter: the only kind of
    // edge whose time matters.
    bool overflowsNext() const { return data != 15 && static_cast<std::uint8_t>(count + 1) > 15; }

    // Fraction (0-1) of a step of h seconds during which out was high;
    // empties the flip list.
    double level(double h) {
        if (nToggle == 0 && foldN == 0) return out ? 1 : 0;  // h / h and 0 / h
        // With every flip folded, the level after the last one is out.
        fold();
        double hiT = foldHigh;
        if (out) hiT += h - foldP;
        nToggle = 0;
        foldN = 0;
        foldHigh = 0;
        foldP = 0;
        return hiT / h;
    }

    // The level just after the folded flips (at the step's start when none
    // are folded): the output before all of this step's flips, flipped once
    // per folded flip.
    bool walkStart() const {
        const std::int64_t all = foldN + static_cast<std::int64_t>(nToggle);
        bool s = out;
        if (all & 1) s = !s;
        if (foldN & 1) s = !s;
        return s;
    }

    void fold() {
        double hiT = foldHigh;
        double p = foldP;
        bool s = walkStart();
        for (std::size_t i = 0; i < nToggle; i++) {
            const double x = toggle[i];
            if (s) hiT += x - p;
            s = !s;
            p = x;
        }
        foldN += static_cast<std::int64_t>(nToggle);
        foldHigh = hiT;
        foldP = p;
        nToggle = 0;
    }
};

// Flips folded out of a note's list within one step: a few at the lowest
// rates; far more is a damaged count.
inline constexpr std::int64_t noteMaxFolded = std::int64_t{1} << 40;

// A divider in a save state, in both directions (see archive.h), the flips
// of the step under way included.
template <class Ar, archive::Of<Note> N>
void Walk(Ar& ar, N& n) {
    ar.U8(n.data, 0, 15, "a note preset is out of range");
    ar.U8(n.count);
    ar.Bool(n.out);
    ar.Count(n.nToggle, noteToggleMax, "too many note flips");
    for (std::size_t i = 0; i < n.nToggle; i++) ar.Finite(n.toggle[i]);
    ar.I64(n.foldN, 0, noteMaxFolded, "too many folded note flips");
    ar.Finite(n.foldHigh);
    ar.Finite(n.foldP);
}

// One shift of the 18-bit noise register: a 1 is shifted in while bits 17 and
// 16 agree, so the all-zero state is not a trap.
constexpr std::uint32_t shiftNoise(std::uint32_t r) {
    const bool same = ((r >> 17) & 1) == ((r >> 16) & 1);
    return ((r << 1) | (same ? 1u : 0u)) & 0x3FFFF;
}
static_assert(shiftNoise(0) == 1);
static_assert(shiftNoise(0x1FFFF) == 0x3FFFE);

// The most register writes one frame can queue. The processor cannot come
// near it (its fastest write takes 5 cycles, so a frame holds at most about
// 9000, and a program writes a few dozen); beyond it the newest write takes
// the place of the last one queued, which keeps the final register values.
inline constexpr std::size_t SoundEventMax = 1024;
// Room for produced samples not yet drained: two frames of stereo at the
// highest rate. The owner drains every frame; what is not drained in time is
// dropped from the oldest end.
inline constexpr std::int64_t SoundRateMax = 400000;
inline constexpr std::size_t SoundOutMax = 2 * (2 * (SoundRateMax / 61 + 2)) + 16;

// The sound section is a plain value like the board that holds it: fixed
// storage, no pointers, so a copy is a snapshot. Sound{} is the power-up
// state at 48000 samples per second.
class Sound {
public:
    // Output sample frames per second of emulated time, at most SoundRateMax
    // (more is taken as SoundRateMax).
    void SetRate(std::int64_t n);
    // Register writes at t seconds since the start of the current frame (stamps
    // must not decrease within a frame). A and B change at once; the voices
    // see the value when the write is replayed during Advance.
    void WriteA(double t, std::uint8_t v);
    void WriteB(double t, std::uint8_t v);
    // Renders dt seconds of emulated time, consuming the queued writes;
    // appends the samples (interleaved left, right, always equal) to out.
    void Advance(double dt);
    // Lets a frame pass unheard: the queued writes take effect as Advance
    // would make them (the registers the voices and the melody read never
    // lag behind the processor), nothing is synthesised and no sample is
    // produced. The processor never reads the sound section back, so the
    // rest of the machine runs on exactly as after Advance; only the
    // voices' own clocks stand still.
    void Skip();
    // Moves up to dst.size() of the produced samples into dst, oldest first,
    // and returns how many were moved.
    std::size_t Drain(std::span<float> dst);
    // Number of produced samples waiting to be drained.
    std::size_t Available() const { return outEnd - outBegin; }
    // The writes queued since the last Advance, in write order.
    std::span<const SoundEvent> Events() const { return {events.data(), nEvents}; }

    // Makes one queued write take effect; a code that names neither register
    // changes nothing.
    void apply(SoundReg reg, std::uint8_t v);
    // One internal step of h seconds of the voices and the melody; returns
    // one internal sample.
    double tick(double h);

    std::uint8_t A = 0;  // last value written to register A, at write time
    std::uint8_t B = 0;  // last value written to register B; bits 7-6 = tune number
    std::uint8_t la = 0;  // register A as the voices see it
    std::uint8_t lb = 0;  // register B as the voices see it
    double rate = 48000;  // output sample frames per emulated second
    double pending = 0;   // fraction of an output sample carried to the next frame
    std::array<SoundEvent, SoundEventMax> events{};  // writes queued since the last Advance
    std::size_t nEvents = 0;                    // of them in use
    std::array<float, SoundOutMax> out{};       // produced samples, interleaved left, right
    std::size_t outBegin = 0, outEnd = 0;       // out[outBegin, outEnd) waits to be drained

    double cv1 = 0;  // volts; control voltage of osc1
    Osc555 osc1{47000, 47000, 1e-9};     // first tone oscillator
    Note note1{15};                      // first tone divider (B bits 3-0)
    double filt1 = 0;                    // volts; low-pass of the first voice
    Osc555 osc44{47000, 100000, 1e-8};   // modulation oscillator (C from A bits 5-4)
    Osc555 osc51{510000, 510000, 1e-6};  // slow modulation oscillator
    Osc555 osc50{20000, 20000, 1e-9};    // second tone oscillator
    double c22 = 2.0;                    // volts; smoothing between modulators and osc50
    Note note2{15};                      // second tone divider (A bits 3-0)
    double c24 = 1.0;                    // 0..1; noise envelope
    double c25 = 0;                      // 0..1; second envelope
    double noiseClk = 0;                 // noise clock phase, in periods
    std::uint32_t lfsr = 0;              // 18-bit noise shift register
    bool noiseBit = false;               // current noise output bit
    double slowPhase = 0;                // phase of the 400 Hz sampler, in periods
    bool slowBit = false;                // noise bit held by the 400 Hz sampler
    double slowSmooth = 0;               // low-passed slow noise
    std::array<double, 4> cap{};         // volts on the mixer's coupling capacitors
    double hp = 0;                       // last output of the output high-pass
    double hpX = 0;                      // last input of the output high-pass
    Melody mel;                          // melody generator
    double acc = 0;                      // sum of the internal samples of the output sample being built
    std::int64_t accN = 0;               // internal samples in acc, 0..3

    // exp(-h/tau) of every fixed RC network for the step length kH. The step
    // length is the same for all steps of a frame and for every frame of the
    // same sample count, so these are recomputed only when it changes.
    double kH = -1;
    double kCv1Fast = 0, kCv1Slow = 0, kFilt1 = 0, kC22 = 0;
    double kC24Decay = 0, kCharge = 0, kC25Decay = 0, kSlow = 0;
    std::array<double, 4> kMix{};  // h / C of each mixer coupling capacitor

private:
    // The most steps rendered in one go (a frame is rendered in runs of
    // steps between register writes, each at most this long).
    static constexpr std::size_t runMax = 512;
    void setStep(double h);
    void queue(double t, SoundReg reg, std::uint8_t v);
    // Makes room for n more samples at the end of out.
    void room(std::size_t n);
    // Runs n steps of h seconds of the voices with la and lb held. x[i]
    // holds the melody level of step i on entry and the internal sample of
    // step i on return.
    void voices(double h, std::size_t n, double* x);
};

// A sound section in its power-up state, output rate 48000: Sound{}.
inline Sound NewSound() { return Sound{}; }

// The sound section in a save state, in both directions (see archive.h):
// the registers, the queued writes, the samples not drained yet and every
// voice. The per-step factors are worked out again at the next step. Every
// number is finite in a real run, and the ranges below also bound the work
// of a frame, which a damaged state could otherwise make endless (a noise
// clock a billion periods behind) or overflow.
template <class Ar, archive::Of<Sound> S>
void Walk(Ar& ar, S& s) {
    ar.U8(s.A);
    ar.U8(s.B);
    ar.U8(s.la);
    ar.U8(s.lb);
    ar.Real(s.rate, 0, SoundRateMax, "the sound rate is out of range");
    ar.Real(s.pending, 0, 1, "the sound's carried fraction is out of range");
    ar.Count(s.nEvents, SoundEventMax, "too many queued sound writes");
    for (std::size_t i = 0; i < s.nEvents; i++) Walk(ar, s.events[i]);
    // The samples waiting to be drained; a load puts them at the start.
    std::size_t waiting = s.Available();
    ar.Count(waiting, SoundOutMax, "too many waiting samples");
    if constexpr (Ar::Reading) {
        s.outBegin = 0;
        s.outEnd = waiting;
    }
    for (std::size_t i = s.outBegin; i < s.outEnd; i++) ar.F32(s.out[i]);
    ar.Finite(s.cv1);
    Walk(ar, s.osc1);
    Walk(ar, s.note1);
    ar.Finite(s.filt1);
    Walk(ar, s.osc44);
    Walk(ar, s.osc51);
    Walk(ar, s.osc50);
    ar.Finite(s.c22);
    Walk(ar, s.note2);
    // The envelopes run 0..1 and the noise clock's phase stays below one
    // period between steps: they set how often the noise shifts in a step.
    ar.Real(s.c24, 0, 1, "the noise envelope is out of range");
    ar.Real(s.c25, 0, 1, "the second envelope is out of range");
    ar.Real(s.noiseClk, 0, 1, "the noise clock is out of range");
    ar.U32(s.lfsr, 0, 0x3FFFF, "the noise register is out of range");
    ar.Bool(s.noiseBit);
    ar.Finite(s.slowPhase);
    ar.Bool(s.slowBit);
    ar.Finite(s.slowSmooth);
    for (auto& x : s.cap) ar.Finite(x);
    ar.Finite(s.hp);
    ar.Finite(s.hpX);
    Walk(ar, s.mel);
    ar.Finite(s.acc);
    ar.I64(s.accN, 0, 3, "the sample accumulator is out of range");
    if constexpr (Ar::Reading) s.kH = -1;
}

}  // namespace board
