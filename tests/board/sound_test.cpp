#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "board/board.h"
#include "board/sound.h"

namespace {

using board::SoundEvent;
using board::SoundReg;
using board::Note;
using board::Osc555;
using board::Sound;

constexpr double frameDt = board::FrameSeconds;
constexpr double stepH = 0.016384 / 3200;  // the step at 48828 samples per second

// ---------------------------------------------------------------------------
// Noise register

TEST(SoundNoise, FromZeroSeventeenOnesThenAZero) {
    std::uint32_t r = 0;
    for (int i = 1; i <= 17; i++) {
        r = board::shiftNoise(r);
        SCOPED_TRACE(i);
        EXPECT_EQ(r & 1, 1u);
    }
    EXPECT_EQ(r, 0x1FFFFu);
    r = board::shiftNoise(r);
    EXPECT_EQ(r, 0x3FFFEu);
    EXPECT_EQ(r & 1, 0u);
}

TEST(SoundNoise, PeriodIs253921Shifts) {
    std::uint32_t r = 0;
    std::int64_t n = 0;
    do {
        r = board::shiftNoise(r);
        n++;
        ASSERT_EQ(r & ~0x3FFFFu, 0u);  // stays within 18 bits
    } while (r != 0 && n < 300000);
    EXPECT_EQ(n, 253921);
}

// The noise clock runs at 588 Hz at rest: one second of steps shifts the
// register about 588 times and noiseBit follows the register's bit 0.
TEST(SoundNoise, ClockAtRest) {
    Sound s = board::NewSound();
    std::uint32_t expect = 0;
    std::int64_t shifts = 0;
    for (int i = 0; i < 195313; i++) {
        s.tick(stepH);
        while (expect != s.lfsr) {
            expect = board::shiftNoise(expect);
            shifts++;
            ASSERT_LT(shifts, 1000);
        }
        ASSERT_EQ(s.noiseBit, (s.lfsr & 1) != 0);
    }
    EXPECT_NEAR(static_cast<double>(shifts), 588, 2);
}

// ---------------------------------------------------------------------------
// Oscillators

struct oscCase {
    const char* Name;
    double Ra, Rb, C, CV;
    double Step;           // step length used to run it
    double Settle;         // seconds run before measuring
    double High, Low;      // expected high and low times, seconds
    double Tol;            // relative tolerance
};

constexpr std::array<oscCase, 4> oscCases{{
    {"osc1 at 3.3534 V", 47000, 47000, 1e-9, 3.3534, 1e-7, 0.001, 66.01e-6, 32.58e-6, 0.002},
    {"osc51", 510000, 510000, 1e-6, 3.3333333333333335, 1e-4, 3, 0.707, 0.354, 0.003},
    {"osc44 with 1e-8 F (about 584 Hz)", 47000, 100000, 1e-8, 3.3333333333333335, 1e-6, 0.01,
     1.0189e-3, 0.6931e-3, 0.002},
    {"cv below the floor is clamped to 0.05 V", 20000, 20000, 1e-9, 0.0, 1e-8, 0.0005,
     40e-6 * 0.0050378, 20e-6 * 0.6931472, 0.002},
}};

// Runs the oscillator in steps and measures one whole period between two
// falling edges: the time spent high in it and the period itself.
TEST(SoundOsc, SettledPeriods) {
    for (const oscCase& c : oscCases) {
        SCOPED_TRACE(c.Name);
        Osc555 o{c.Ra, c.Rb, c.C};
        double now = 0;
        const auto settle = static_cast<std::int64_t>(c.Settle / c.Step);
        for (std::int64_t i = 0; i < settle; i++, now += c.Step) o.run(c.Step, c.CV);
        std::vector<double> falls;
        double highSinceFall = 0;
        double highInPeriod = -1;
        for (std::int64_t i = 0; falls.size() < 3 && i < 100000000; i++) {
            double fallAt = -1;
            const double hi = o.run(c.Step, c.CV, [&](double t) { fallAt = t; });
            if (fallAt >= 0) {
                // High time up to the edge belongs to the period that ends here.
                highSinceFall += fallAt;
                if (falls.size() == 1) highInPeriod = highSinceFall;
                falls.push_back(now + fallAt);
                highSinceFall = hi - fallAt;
            } else {
                highSinceFall += hi;
            }
            now += c.Step;
        }
        ASSERT_EQ(falls.size(), 3u);
        const double period = falls[2] - falls[1];
        EXPECT_NEAR(period, c.High + c.Low, (c.High + c.Low) * c.Tol);
        const double high = highInPeriod;
        EXPECT_NEAR(high, c.High, c.High * c.Tol);
        EXPECT_NEAR(period - high, c.Low, c.Low * c.Tol);
    }
}

// A capacitance change (register A bits 5-4) keeps the capacitor voltage, so
// the phase continues; and a threshold that moves below the voltage switches
// at once, with a zero-length phase at the step's start.
TEST(SoundOsc, ThresholdBelowVoltageSwitchesAtOnce) {
    Osc555 o{47000, 47000, 1e-9};
    o.v = 2.0;
    o.high = true;
    std::vector<double> falls;
    const double hi = o.run(1e-7, 1.0, [&](double t) { falls.push_back(t); });
    ASSERT_EQ(falls.size(), 1u);
    EXPECT_EQ(falls[0], 0.0);
    EXPECT_EQ(hi, 0.0);
    EXPECT_FALSE(o.high);
    EXPECT_LT(o.v, 1.0);  // discharging from the new threshold
}

// ---------------------------------------------------------------------------
// Note counters

struct divCase {
    const char* Name;
    std::uint8_t Preset;
    std::int64_t Edges;    // edges between toggles after the first reload; 0 = frozen
};
constexpr std::array<divCase, 4> divCases{{
    {"preset 0 divides by 16", 0, 16},
    {"preset 8 divides by 8", 8, 8},
    {"preset 14 divides by 2", 14, 2},
    {"preset 15 freezes", 15, 0},
}};

TEST(SoundNote, Division) {
    for (const divCase& c : divCases) {
        SCOPED_TRACE(c.Name);
        Note n;
        n.data = c.Preset;
        std::vector<std::int64_t> toggleEdges;
        bool last = n.out;
        for (std::int64_t e = 1; e <= 200; e++) {
            n.clock(0);
            if (n.out != last) toggleEdges.push_back(e);
            last = n.out;
            n.level(1);  // empties the flip list, as each step does
        }
        if (c.Edges == 0) {
            EXPECT_TRUE(toggleEdges.empty());
            EXPECT_EQ(n.count, 0);
            continue;
        }
        ASSERT_GE(toggleEdges.size(), 3u);
        EXPECT_EQ(toggleEdges[0], 16);  // from count 0, the first overflow takes 16 edges
        for (std::size_t i = 1; i < toggleEdges.size(); i++) EXPECT_EQ(toggleEdges[i] - toggleEdges[i - 1], c.Edges);
    }
}

// A new preset waits for the next overflow; 15 holds the counter mid-way and
// keeps its output level.
TEST(SoundNote, PresetChangesAtReloadAndFreezes) {
    Note n;
    n.data = 14;
    for (int i = 0; i < 16; i++) n.clock(0);  // first overflow: count reloads to 14
    ASSERT_TRUE(n.out);
    n.data = 0;
    n.clock(0);
    n.clock(0);  // the count set by preset 14 runs out: toggle, reload 0
    EXPECT_FALSE(n.out);
    EXPECT_EQ(n.count, 0);
    for (int i = 0; i < 5; i++) n.clock(0);
    n.data = 15;
    for (int i = 0; i < 100; i++) n.clock(0);
    EXPECT_EQ(n.count, 5);
    EXPECT_FALSE(n.out);
}

struct levelCase {
    const char* Name;
    bool OutAtEnd;  // out after the step's flips
    std::array<double, 3> Flips;
    std::size_t N;
    double Want;
};
constexpr double lh = 8.0;  // step length; times below are exact binary fractions
constexpr std::array<levelCase, 6> levelCases{{
    {"no flip, low", false, {}, 0, 0.0},
    {"no flip, high", true, {}, 0, 1.0},
    {"one flip at x, starting high", false, {3.0}, 1, 3.0 / 8},
    {"one flip at x, starting low", true, {3.0}, 1, 5.0 / 8},
    {"two flips, high in between", false, {1.0, 5.0}, 2, 4.0 / 8},
    {"three flips at one instant count once", true, {2.0, 2.0, 2.0}, 3, 6.0 / 8},
}};

TEST(SoundNote, Level) {
    for (const levelCase& c : levelCases) {
        SCOPED_TRACE(c.Name);
        Note n;
        n.out = c.OutAtEnd;
        for (std::size_t i = 0; i < c.N; i++) n.toggle[i] = c.Flips[i];
        n.nToggle = c.N;
        EXPECT_DOUBLE_EQ(n.level(lh), c.Want);
        EXPECT_EQ(n.nToggle, 0u);
        // The next step without flips holds the final level.
        EXPECT_EQ(n.level(lh), c.OutAtEnd ? 1.0 : 0.0);
    }
}

// More flips in one step than the list holds (very long steps): the level
// is still exact, and the output level at the step's start right.
TEST(SoundNote, MoreFlipsThanTheListHolds) {
    struct flipCase {
        const char* Name;
        bool OutBefore;
        std::int64_t Pulses;  // pulses of 0.1 starting at each whole time
    };
    constexpr std::array<flipCase, 4> cases{{
        {"40 pulses from low", false, 40},
        {"40 pulses from high (gaps)", true, 40},
        {"exactly a full list", false, 16},
        {"one more than a full list", false, 17},
    }};
    for (const flipCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Note n;
        n.data = 14;
        n.out = c.OutBefore;
        for (std::int64_t k = 0; k < c.Pulses; k++) {
            n.count = 15;  // every clock overflows
            n.clock(static_cast<double>(k));
            n.count = 15;
            n.clock(static_cast<double>(k) + 0.25);
        }
        EXPECT_EQ(n.out, c.OutBefore);
        const auto h = static_cast<double>(c.Pulses);
        const double want = c.OutBefore ? 0.75 : 0.25;
        EXPECT_NEAR(n.level(h), want, 1e-12);
        EXPECT_EQ(n.level(h), c.OutBefore ? 1.0 : 0.0);  // the next step starts clean
    }
}

// ---------------------------------------------------------------------------
// Front end: registers, frame sample counts, event placement

TEST(SoundFront, WriteStoresAtOnceApplyLater) {
    Sound s = board::NewSound();
    s.WriteA(0.001, 0x35);
    s.WriteB(0.002, 0x4E);
    EXPECT_EQ(s.A, 0x35);
    EXPECT_EQ(s.B, 0x4E);
    EXPECT_EQ(s.la, 0);
    EXPECT_EQ(s.lb, 0);
    EXPECT_EQ(s.note2.data, 15);
    EXPECT_EQ(s.note1.data, 15);
    EXPECT_EQ(s.mel.num, 0);
    s.Advance(frameDt);
    EXPECT_EQ(s.la, 0x35);
    EXPECT_EQ(s.lb, 0x4E);
    EXPECT_EQ(s.note2.data, 5);
    EXPECT_EQ(s.note1.data, 14);
    EXPECT_EQ(s.mel.num, 1);
    EXPECT_TRUE(s.Events().empty());
}

struct capCase {
    const char* Name;
    std::uint8_t V;
    double C;
};
constexpr std::array<capCase, 4> capCases{{
    {"bits 5-4 = 00", 0x00, 1e-8},
    {"bits 5-4 = 01", 0x10, 4.8e-7},
    {"bits 5-4 = 10", 0x20, 1e-8 + 1e-6},
    {"bits 5-4 = 11", 0xFF, 4.8e-7 + 1e-6},
}};

TEST(SoundFront, RegisterAPicksOsc44Capacitance) {
    for (const capCase& c : capCases) {
        SCOPED_TRACE(c.Name);
        Sound s = board::NewSound();
        s.osc44.v = 1.5;
        s.apply(SoundReg::A, c.V);
        EXPECT_DOUBLE_EQ(s.osc44.c, c.C);
        EXPECT_EQ(s.osc44.v, 1.5);  // the capacitor voltage does not jump
        EXPECT_EQ(s.la, c.V);
    }
}

TEST(SoundFront, OtherRegisterCodesChangeNothing) {
    Sound s = board::NewSound();
    s.apply(SoundReg{67}, 0x12);
    s.apply(SoundReg{0}, 0x12);
    EXPECT_EQ(s.la, 0);
    EXPECT_EQ(s.lb, 0);
    EXPECT_EQ(s.note1.data, 15);
    EXPECT_EQ(s.note2.data, 15);
}

TEST(SoundFront, FrameSampleCounts) {
    Sound s = board::NewSound();
    s.SetRate(48828);
    std::vector<float> buf(4000);
    s.Advance(frameDt);
    EXPECT_EQ(s.Available(), 1598u);  // 799 stereo frames
    EXPECT_NEAR(s.pending, 0.997952, 1e-9);
    EXPECT_EQ(s.Drain(buf), 1598u);
    std::int64_t total = 799;
    for (int f = 1; f < 5; f++) {
        s.Advance(frameDt);
        EXPECT_EQ(s.Drain(buf), 1600u);
        total += 800;
    }
    // Over 1000 frames the count follows 48828 x 0.016384 per frame exactly,
    // with a 799 about once every 488 frames.
    for (int f = 5; f < 1000; f++) {
        s.Advance(frameDt);
        const std::size_t n = s.Drain(buf);
        ASSERT_TRUE(n == 1598 || n == 1600);
        total += static_cast<std::int64_t>(n / 2);
    }
    EXPECT_EQ(total, static_cast<std::int64_t>(std::floor(1000 * 48828 * 0.016384 + 1e-6)));
    EXPECT_GE(s.pending, 0.0);
    EXPECT_LT(s.pending, 1.0);
}

// Left and right are always equal.
TEST(SoundFront, ChannelsEqual) {
    Sound s = board::NewSound();
    s.SetRate(48828);
    s.WriteB(0, 0x48);
    s.WriteA(0, 0x48);
    std::vector<float> buf(4000);
    for (int f = 0; f < 10; f++) {
        s.Advance(frameDt);
        const std::size_t n = s.Drain(buf);
        for (std::size_t i = 0; i < n; i += 2) ASSERT_EQ(buf[i], buf[i + 1]);
    }
}

// Below about 61 samples per second a frame can yield no sample: no step
// runs, but the writes still take effect.
TEST(SoundFront, NoSampleFrameStillAppliesWrites) {
    Sound s = board::NewSound();
    s.SetRate(30);
    s.WriteA(0.001, 0x47);
    s.WriteB(0.002, 0x82);
    const Sound before = s;
    s.Advance(frameDt);
    EXPECT_EQ(s.Available(), 0u);
    EXPECT_TRUE(s.Events().empty());
    EXPECT_EQ(s.la, 0x47);
    EXPECT_EQ(s.lb, 0x82);
    EXPECT_EQ(s.note2.data, 7);
    EXPECT_EQ(s.mel.num, 2);
    EXPECT_EQ(s.cv1, before.cv1);  // no step ran
    EXPECT_NEAR(s.pending, 30 * frameDt, 1e-12);
    s.Advance(frameDt);  // 0.98: still none
    EXPECT_EQ(s.Available(), 0u);
    s.Advance(frameDt);  // 1.47: one
    EXPECT_EQ(s.Available(), 2u);
}

// A write takes effect from the first step whose start is at or after its
// stamp. A B write selecting tune 1 starts a row in the very step it takes
// effect in, so stepT afterwards tells how many steps ran after it.
struct placeCase {
    const char* Name;
    double T;
    std::int64_t Step;  // index of the first step that sees it; -1: after the last step
};
constexpr std::int64_t pRate = 1024;
constexpr double pDt = 0.0078125;         // 8 output samples, 32 steps
constexpr double pH = pDt / 32;           // exactly 2^-12 s
constexpr std::array<placeCase, 8> placeCases{{
    {"stamp 0: before the first step", 0.0, 0},
    {"a negative stamp: before the first step", -1.0, 0},
    {"far beyond the frame: after it", 1.0, -1},
    {"exactly at a step's start", 5 * pH, 5},
    {"just after a step's start: the next step", 5 * pH + 1e-9, 6},
    {"just before a step's start: that step", 5 * pH - 1e-9, 5},
    {"exactly at the last step's start", 31 * pH, 31},
    {"after the last step's start: after the frame", 31 * pH + 1e-9, -1},
}};

TEST(SoundFront, EventPlacement) {
    for (const placeCase& c : placeCases) {
        SCOPED_TRACE(c.Name);
        Sound s = board::NewSound();
        s.SetRate(pRate);
        s.WriteB(c.T, 0x4F);
        s.Advance(pDt);
        EXPECT_EQ(s.mel.num, 1);
        if (c.Step < 0) {
            EXPECT_EQ(s.mel.ofs, 0);  // selected, but no step has run since
            EXPECT_EQ(s.mel.stepT, 0.0);
            continue;
        }
        EXPECT_EQ(s.mel.ofs, 1);
        const double ran = (board::rowSeconds - s.mel.stepT) / pH;
        EXPECT_NEAR(ran, static_cast<double>(32 - c.Step), 1e-6);
    }
}

// The same at the cabinet's rate, whose step length is not a binary fraction:
// a stamp computed as i x h, as the step starts are, takes effect exactly at
// step i, and the next double above it at step i + 1. Quotients such as
// t / h land on either side of i, so these catch a run that is cut by an
// estimate of the step instead of by the comparison itself.
TEST(SoundFront, EventPlacementAtUnevenSteps) {
    constexpr std::int64_t steps = 4 * 799;  // the first frame at 48828
    const double h = frameDt / steps;
    constexpr std::array<std::int64_t, 9> at{1, 3, 7, 14, 27, 28, 54, 1999, steps - 1};
    for (const std::int64_t i : at) {
        for (const bool after : {false, true}) {
            SCOPED_TRACE(testing::Message() << "step " << i << (after ? ", just after its start" : ""));
            Sound s = board::NewSound();
            s.SetRate(48828);
            double t = static_cast<double>(i) * h;
            if (after) t = std::nextafter(t, 1.0);
            s.WriteB(t, 0x4F);
            s.Advance(frameDt);
            const std::int64_t first = after ? i + 1 : i;  // the first step that sees it
            if (first == steps) {
                EXPECT_EQ(s.mel.ofs, 0);
                continue;
            }
            ASSERT_EQ(s.mel.ofs, 1);
            const double ran = (board::rowSeconds - s.mel.stepT) / h;
            EXPECT_NEAR(ran, static_cast<double>(steps - first), 1e-6);
        }
    }
}

// Writes with the same stamp take effect in write order.
TEST(SoundFront, EqualStampsInWriteOrder) {
    Sound s = board::NewSound();
    s.WriteA(0.003, 0x01);
    s.WriteA(0.003, 0x02);
    s.Advance(frameDt);
    EXPECT_EQ(s.la, 0x02);
    EXPECT_EQ(s.note2.data, 2);
}

TEST(SoundFront, DrainTwiceAndInParts) {
    Sound s = board::NewSound();
    s.SetRate(48828);
    s.WriteB(0, 0x48);
    s.Advance(frameDt);
    s.Advance(frameDt);
    const Sound copy = s;
    std::vector<float> all(4000);
    Sound whole = copy;
    const std::size_t n = whole.Drain(all);
    EXPECT_EQ(n, 1598u + 1600u);
    EXPECT_EQ(whole.Drain(all), 0u);

    // Oldest first: two partial drains give the same sequence.
    std::vector<float> a(100), b(4000);
    EXPECT_EQ(s.Drain(a), 100u);
    EXPECT_EQ(s.Available(), n - 100);
    EXPECT_EQ(s.Drain(b), n - 100);
    for (std::size_t i = 0; i < 100; i++) ASSERT_EQ(a[i], all[i]);
    for (std::size_t i = 100; i < n; i++) ASSERT_EQ(b[i - 100], all[i]);
    EXPECT_EQ(s.Drain(b), 0u);
}

// A frame's writes beyond the queue's room: the newest takes the place of
// the last queued, so the registers the voices end up with are the last
// written, as for a frame of ordinary size.
TEST(SoundFront, FullQueueKeepsTheLastWrite) {
    Sound s = board::NewSound();
    s.SetRate(48828);
    const std::size_t n = board::SoundEventMax + 10;
    for (std::size_t k = 0; k < n; k++) s.WriteA(1e-6 * static_cast<double>(k), static_cast<std::uint8_t>(k));
    EXPECT_EQ(s.Events().size(), board::SoundEventMax);
    EXPECT_EQ(s.Events().back().v, static_cast<std::uint8_t>(n - 1));
    s.Advance(frameDt);
    EXPECT_EQ(s.la, static_cast<std::uint8_t>(n - 1));
}

// Samples the owner does not drain in time are dropped from the oldest end;
// what is kept is the newest, in order.
TEST(SoundFront, UndrainedOutputKeepsTheNewest) {
    Sound s = board::NewSound();
    s.SetRate(board::SoundRateMax);
    s.WriteB(0, 0x48);
    Sound ref = s;
    std::vector<float> buf(board::SoundOutMax), last(board::SoundOutMax);
    std::size_t lastN = 0;
    for (int f = 0; f < 10; f++) {
        s.Advance(frameDt);
        ref.Advance(frameDt);
        lastN = ref.Drain(last);
    }
    ASSERT_LE(s.Available(), board::SoundOutMax);
    ASSERT_GE(s.Available(), lastN);
    const std::size_t n = s.Drain(buf);
    for (std::size_t i = 0; i < lastN; i++) ASSERT_EQ(buf[n - lastN + i], last[i]);
}
// ---------------------------------------------------------------------------
// Settling

double peak(const std::vector<float>& v) {
    float m = 0;
    for (const float x : v) m = std::max(m, std::abs(x));
    return m;
}

std::vector<float> frames(Sound& s, int n) {
    std::vector<float> buf(4000), all;
    for (int f = 0; f < n; f++) {
        s.Advance(frameDt);
        const std::size_t k = s.Drain(buf);
        all.insert(all.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(k));
    }
    return all;
}

// A frame let pass unheard still takes its register writes: the registers
// the voices and the melody read are those of the heard run, and the frames
// heard after it sound as after a frame of no length with the same writes
// (the voices' clocks stand still while unheard).
TEST(SoundSettle, AnUnheardFrameTakesItsWrites) {
    Sound heard = board::NewSound(), unheard = board::NewSound(), still = board::NewSound();
    for (Sound* s : {&heard, &unheard, &still}) {
        s->SetRate(48828);
        s->WriteB(0, 0x08);  // first tone
        (void)frames(*s, 3);
    }
    for (Sound* s : {&heard, &unheard, &still}) {
        s->WriteA(0.002, 0x35);  // second tone, a modulation capacitor
        s->WriteB(0.006, 0x4E);  // the first tune, another first tone
    }
    heard.Advance(frameDt);
    unheard.Skip();
    still.Advance(0);
    EXPECT_EQ(unheard.la, heard.la);
    EXPECT_EQ(unheard.lb, heard.lb);
    EXPECT_EQ(unheard.note1.data, heard.note1.data);
    EXPECT_EQ(unheard.note2.data, heard.note2.data);
    EXPECT_EQ(unheard.osc44.c, heard.osc44.c);
    EXPECT_EQ(unheard.mel.num, heard.mel.num);
    EXPECT_TRUE(unheard.Events().empty());
    EXPECT_EQ(unheard.Available(), still.Available()) << "no sample made";
    EXPECT_EQ(frames(unheard, 20), frames(still, 20));
}

// A new machine is silent, and a voice left at a constant level when its
// counter is stopped is blocked by its coupling capacitor: the output
// settles toward 0 through the high-pass.
TEST(SoundSettle, SilentMachine) {
    Sound s = board::NewSound();
    s.SetRate(48828);
    EXPECT_EQ(peak(frames(s, 30)), 0.0f);

    s.WriteB(0, 0x08);  // first tone
    s.WriteA(0, 0x48);  // second tone, noise open
    const double loud = peak(frames(s, 60));
    EXPECT_GT(loud, 0.05);
    s.WriteB(0, 0x0F);  // both counters stopped wherever they were
    s.WriteA(0, 0x0F);  // noise closed
    const double after1s = peak(frames(s, 61));
    frames(s, 8 * 61);
    const double after10s = peak(frames(s, 61));
    EXPECT_LT(after10s, after1s);
    EXPECT_LT(after10s, 0.002);
}

// ---------------------------------------------------------------------------
// The optimised step against a direct evaluation of the formulas.

// The voices and the melody written straight from their definitions: every
// RC step and every oscillator phase with its own exp and log, divisions as
// written, the flip lists unbounded.
struct refOsc {
    double ra, rb, c, v = 0;
    bool high = false;
    template <class CB>
    double run(double dt, double cv, CB cb) {
        if (cv > 4.95) cv = 4.95;
        if (cv < 0.05) cv = 0.05;
        double t = 0, hi = 0;
        while (t < dt) {
            if (high) {
                const double T = (ra + rb) * c;
                const double tc = v >= cv ? 0 : T * std::log((5 - v) / (5 - cv));
                if (t + tc <= dt) {
                    v = cv;
                    high = false;
                    hi += tc;
                    cb(t + tc);
                    t += tc;
                } else {
                    v = (v - 5) * std::exp(-(dt - t) / T) + 5;
                    hi += dt - t;
                    t = dt;
                }
            } else {
                const double T = rb * c;
                const double tc = v <= cv / 2 ? 0 : T * std::log(v / (cv / 2));
                if (t + tc <= dt) {
                    v = cv / 2;
                    high = true;
                    t += tc;
                } else {
                    v = v * std::exp(-(dt - t) / T);
                    t = dt;
                }
            }
        }
        return hi;
    }
};

struct refNote {
    std::uint8_t data = 15, count = 0;
    bool out = false;
    std::vector<double> toggle;
    void clock(double t) {
        if (data == 15) return;
        count = static_cast<std::uint8_t>(count + 1);
        if (count > 15) {
            count = data;
            out = !out;
            toggle.push_back(t);
        }
    }
    double level(double h) {
        bool s = out;
        if (toggle.size() % 2 == 1) s = !s;
        double hiT = 0, p = 0;
        for (const double x : toggle) {
            if (s) hiT += x - p;
            s = !s;
            p = x;
        }
        if (s) hiT += h - p;
        toggle.clear();
        return hiT / h;
    }
};

double refHighFrac(double a, double b) {
    if (a >= b) return 0;
    auto H = [](double x) { return std::floor(x) * 0.5 + std::min(x - std::floor(x), 0.5); };
    return (H(b) - H(a)) / (b - a);
}

struct refMelody {
    std::int64_t num = 0, ofs = 0;
    double stepT = 0;
    std::array<double, 12> freq{}, vol{}, phase{};
    std::int64_t shift = 0;
    std::array<double, 6> decay{0.5, 0, 0, 1.05, 0, 0};
    void tune(std::int64_t n) {
        n &= 3;
        if (n == num) return;
        num = n;
        ofs = 0;
        stepT = 0;
    }
    double tick(double dt) {
        if (num != 0) {
            stepT -= dt;
            if (stepT <= 0) {
                stepT += 0.21;
                if (ofs < 96) {
                    shift ^= 6;
                    const auto& t = board::tunes[static_cast<std::size_t>(num - 1)];
                    board::TuneRow row{};
                    if (ofs < static_cast<std::int64_t>(t.size())) row = t[static_cast<std::size_t>(ofs)];
                    for (std::size_t i = 0; i < 6; i++) {
                        if (row[i] == 0) continue;
                        freq[static_cast<std::size_t>(shift) + i] = static_cast<double>(row[i]) * 372 * 0.0009765625;
                        vol[static_cast<std::size_t>(shift) + i] = 1;
                    }
                    ofs++;
                }
            }
        }
        double S = 0;
        std::int64_t k = 0;
        for (std::size_t v = 0; v < 12; v++) {
            const double c = decay[v % 6];
            if (c == 0) continue;
            k++;
            if (vol[v] <= 0 || freq[v] == 0) continue;
            const double a = phase[v];
            const double b = a + freq[v] * 0.5 * dt;
            phase[v] = b - std::floor(b);
            S += refHighFrac(a, b) * vol[v];
            vol[v] -= dt / c;
            if (vol[v] <= 0) {
                vol[v] = 0;
                freq[v] = 0;
            }
        }
        return k == 0 ? 0 : S / static_cast<double>(k);
    }
};

struct refSound {
    std::uint8_t la = 0, lb = 0;
    double cv1 = 0;
    refOsc osc1{47000, 47000, 1e-9};
    refNote note1;
    double filt1 = 0;
    refOsc osc44{47000, 100000, 1e-8};
    refOsc osc51{510000, 510000, 1e-6};
    refOsc osc50{20000, 20000, 1e-9};
    double c22 = 2.0;
    refNote note2;
    double c24 = 1.0, c25 = 0, noiseClk = 0;
    std::uint32_t lfsr = 0;
    bool noiseBit = false;
    double slowPhase = 0;
    bool slowBit = false;
    double slowSmooth = 0;
    std::array<double, 4> cap{};
    refMelody mel;

    void apply(SoundReg reg, std::uint8_t v) {
        if (reg == SoundReg::A) {
            note2.data = v & 0x0F;
            osc44.c = (v & 0x10 ? 4.8e-7 : 1e-8) + (v & 0x20 ? 1e-6 : 0);
            la = v;
        } else if (reg == SoundReg::B) {
            note1.data = v & 0x0F;
            lb = v;
            mel.tune(v >> 6);
        }
    }

    double tick(double h) {
        auto rc = [h](double x, double T, double tau) { return T + (x - T) * std::exp(-h / tau); };
        cv1 = (lb & 0x10) ? rc(cv1, 0.5534, 0.00313684) : rc(cv1, 3.3534, 0.1687216);
        osc1.run(h, cv1, [this](double t) { note1.clock(t); });
        const double d1 = note1.level(h);
        double V1;
        if (lb & 0x20) {
            filt1 = rc(filt1, 100 * (3.4 * d1) / 110, 0.000427277);
            V1 = filt1;
        } else {
            filt1 = rc(filt1, 0, 0.000427277);
            V1 = 3.4 * d1;
        }
        const double A44 = 4 * osc44.run(h, 3.3333333333333335, [](double) {}) / h;
        const double A51 = 4 * osc51.run(h, 3.3333333333333335, [](double) {}) / h;
        const double N22 = (A51 / 10200 + A44 / 10000 + 0.001) / 0.0004980392156862745;
        c22 = rc(c22, 0.5 * (A51 + N22), 0.30504);
        const double cv2 = (c22 / 5100 + A44 / 10000 + 0.001) / 0.000596078431372549;
        osc50.run(h, cv2, [this](double t) { note2.clock(t); });
        const double d2 = note2.level(h);
        const double V2 = (la & 0x20) ? 1.7 * d2 : 3.4 * d2;
        c24 = (la & 0x40) ? rc(c24, 0, 0.136) : rc(c24, 1, 0.009044);
        c25 = (la & 0x80) ? rc(c25, 1, 0.009044) : rc(c25, 0, 0.3196);
        noiseClk += (588 + (1 - c24 + c25) * 6325 * 0.5) * h;
        while (noiseClk >= 1) {
            noiseClk -= 1;
            if (((lfsr >> 17) & 1) == ((lfsr >> 16) & 1)) {
                lfsr = ((lfsr << 1) | 1) & 0x3FFFF;
            } else {
                lfsr = (lfsr << 1) & 0x3FFFF;
            }
            noiseBit = (lfsr & 1) != 0;
        }
        slowPhase += 400 * h;
        if (slowPhase >= 1) {
            slowPhase -= std::floor(slowPhase);
            slowBit = noiseBit;
        }
        const double V3 = 1.37 * (noiseBit ? 0 : 1 - c24);
        slowSmooth = rc(slowSmooth, slowBit ? 0 : c25, 6.366197723675813e-05);
        const double V4 = 1.37 * slowSmooth;
        const std::array<double, 4> V{V1, V2, V3, V4};
        const std::array<double, 4> R{57000, 30000, 20000, 20000};
        const std::array<double, 4> C{1e-5, 1e-5, 1e-7, 1e-5};
        double G = 0.0001, I = 0;
        for (std::size_t k = 0; k < 4; k++) G += 1 / R[k];
        for (std::size_t k = 0; k < 4; k++) I += (V[k] - cap[k]) / R[k];
        const double U = I / G;
        for (std::size_t k = 0; k < 4; k++) cap[k] += ((V[k] - cap[k] - U) / R[k]) * h / C[k];
        const double M = mel.tick(h);
        return (M * 0.5 + U * 40000 * 0.6 * 3.0517578125e-05) * 1.4;
    }
};

// Flips of a note counter recorded before a step starts (a state loaded in
// the middle of one) belong to that step: its level walks them, and only
// the first step of a run can have any. Both tones, against the direct
// formulas; times are fractions of the step.
struct pendingCase {
    const char* Name;
    bool Second;  // note2 (else note1)
    bool Out;     // the output after the flips
    std::size_t N;
    std::array<double, 3> At;
};

constexpr std::array<pendingCase, 3> pendingCases{{
    {"first tone, one flip in the middle", false, true, 1, {0.5, 0, 0}},
    {"first tone, two flips", false, false, 2, {0.25, 0.75, 0}},
    {"second tone, three flips", true, true, 3, {0.1, 0.4, 0.9}},
}};

TEST(SoundExact, FlipsPendingWhenARunStartsAreWalked) {
    for (const pendingCase& c : pendingCases) {
        SCOPED_TRACE(c.Name);
        Sound s = board::NewSound();
        refSound r;
        Note& n = c.Second ? s.note2 : s.note1;
        refNote& rn = c.Second ? r.note2 : r.note1;
        n.out = rn.out = c.Out;
        for (std::size_t k = 0; k < c.N; k++) {
            n.toggle[n.nToggle++] = c.At[k] * stepH;
            rn.toggle.push_back(c.At[k] * stepH);
        }
        for (int i = 0; i < 4; i++) {
            const double got = s.tick(stepH);
            const double want = r.tick(stepH);
            ASSERT_NEAR(got, want, 1e-9) << "step " << i;
        }
        EXPECT_EQ(n.nToggle, 0u);
    }
}

// A few seconds of busy, random register writes at two step lengths: the
// internal samples of the optimised step stay within 1e-9 of the direct ones.
TEST(SoundExact, OptimisedStepMatchesDirectFormulas) {
    Sound s = board::NewSound();
    refSound r;
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> when(0, 399);
    constexpr std::array<double, 2> steps{stepH, 0.016384 / 1600};
    double worst = 0;
    std::int64_t transitions = 0;
    bool lastHigh = false;
    for (int frame = 0; frame < 300; frame++) {  // about 4.9 s
        const double h = steps[static_cast<std::size_t>(frame / 50 % 2)];
        const auto n = static_cast<std::int64_t>(std::llround(0.016384 / h));
        for (std::int64_t i = 0; i < n; i++) {
            if (when(rng) == 0) {
                auto v = static_cast<std::uint8_t>(byte(rng));
                const bool isA = byte(rng) < 128;
                // Keep the tune number mostly steady so that tunes play on.
                if (!isA && byte(rng) < 224) v = static_cast<std::uint8_t>((v & 0x3F) | (r.lb & 0xC0));
                s.apply(isA ? SoundReg::A : SoundReg::B, v);
                r.apply(isA ? SoundReg::A : SoundReg::B, v);
            }
            const double got = s.tick(h);
            const double want = r.tick(h);
            worst = std::max(worst, std::abs(got - want));
            if (s.osc50.high != lastHigh) transitions++;
            lastHigh = s.osc50.high;
            ASSERT_NEAR(got, want, 1e-9) << "frame " << frame << " step " << i;
        }
    }
    EXPECT_GT(transitions, 1000);  // the oscillators really ran through their exact paths
    EXPECT_NEAR(s.c22, r.c22, 1e-9);
    for (std::size_t k = 0; k < 4; k++) EXPECT_NEAR(s.cap[k], r.cap[k], 1e-9);
    EXPECT_EQ(s.lfsr, r.lfsr);
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", worst);
    RecordProperty("worst_difference", text);
}

// The front end written straight from its definition on the direct voices:
// events applied before the first step starting at or after their stamp,
// four steps averaged per output sample, the output high-pass in doubles.
struct refFront {
    refSound snd;
    double rate = 48000, pending = 0, acc = 0, hp = 0, hpX = 0;
    std::int64_t accN = 0;
    std::vector<SoundEvent> events;
    std::vector<double> out;  // one value per output sample frame

    void write(SoundReg reg, double t, std::uint8_t v) { events.push_back({t, static_cast<std::uint8_t>(reg), v}); }
    void Advance(double dt) {
        const double b = rate * dt + pending;
        const auto n = static_cast<std::int64_t>(b);
        pending = b - static_cast<double>(n);
        std::size_t j = 0;
        if (n > 0) {
            const double h = dt / static_cast<double>(4 * n);
            for (std::int64_t i = 0; i < 4 * n; i++) {
                for (; j < events.size() && static_cast<double>(i) * h >= events[j].t; j++) {
                    snd.apply(SoundReg{events[j].reg}, events[j].v);
                }
                acc += snd.tick(h);
                if (++accN == 4) {
                    const double y = acc * 0.25;
                    acc = 0;
                    accN = 0;
                    const double o = y - hpX + hp * 0.99974;
                    hpX = y;
                    hp = o;
                    out.push_back(o);
                }
            }
        }
        for (; j < events.size(); j++) snd.apply(SoundReg{events[j].reg}, events[j].v);
        events.clear();
    }
};

// Whole frames through Advance against the direct front end: the rendering
// in runs of steps between writes, long idle stretches, tunes that play on
// across frames and end, and step lengths from a fraction of a microsecond
// to several oscillator periods (where steps hold many transitions). Each
// float sample may differ from the direct one by the 1e-9 allowed for the
// internal samples plus the rounding to float.
struct frontCase {
    const char* Name;
    std::int64_t Rate;
    int Frames;
    int WritesPerFrame;  // random writes in a frame that has any
    int Every;           // frames between frames with writes
    bool TuneSteady;     // keep the tune number, so a tune plays on
};
constexpr std::array<frontCase, 6> frontCases{{
    {"48 kHz output, busy", 48828, 240, 6, 1, true},
    {"48 kHz output, a tune plays out over long idle stretches", 48828, 450, 3, 150, true},
    {"44.1 kHz output, tune numbers changing", 44861, 120, 4, 2, false},
    {"8 kHz: steps longer than a tone's half period", 8138, 200, 4, 1, true},
    {"1 kHz: steps holding many transitions", 1017, 200, 3, 1, true},
    {"384 kHz: short steps", 390625, 20, 8, 1, true},
}};

TEST(SoundExact, FramesMatchDirectFrontEnd) {
    double worst = 0;
    for (const frontCase& c : frontCases) {
        SCOPED_TRACE(c.Name);
        Sound s = board::NewSound();
        s.SetRate(c.Rate);
        refFront r;
        r.rate = static_cast<double>(c.Rate);
        std::mt19937 rng(777);
        std::uniform_int_distribution<int> byte(0, 255);
        std::uniform_real_distribution<double> when(0, frameDt);
        std::vector<float> buf(20000);
        std::uint8_t lastB = 0x40;  // tune 1
        s.WriteB(0, lastB);
        r.write(SoundReg::B, 0, lastB);
        for (int f = 0; f < c.Frames; f++) {
            if (f % c.Every == 0) {
                std::vector<double> at(static_cast<std::size_t>(c.WritesPerFrame));
                for (double& t : at) t = when(rng);
                std::sort(at.begin(), at.end());
                for (const double t : at) {
                    auto v = static_cast<std::uint8_t>(byte(rng));
                    if (byte(rng) < 128) {
                        s.WriteA(t, v);
                        r.write(SoundReg::A, t, v);
                        continue;
                    }
                    if (c.TuneSteady) v = static_cast<std::uint8_t>((v & 0x3F) | (lastB & 0xC0));
                    lastB = v;
                    s.WriteB(t, v);
                    r.write(SoundReg::B, t, v);
                }
            }
            s.Advance(frameDt);
            r.Advance(frameDt);
            const std::size_t n = s.Drain(buf);
            ASSERT_EQ(n, 2 * r.out.size()) << "frame " << f;
            for (std::size_t k = 0; k < r.out.size(); k++) {
                const double want = r.out[k];
                const double got = buf[2 * k];
                worst = std::max(worst, std::abs(got - want) - std::abs(want) * 0x1p-24);
                ASSERT_NEAR(got, want, 1e-9 + std::abs(want) * 0x1p-24) << "frame " << f << " sample " << k;
            }
            r.out.clear();
        }
        EXPECT_NEAR(s.hp, r.hp, 1e-9);
        EXPECT_NEAR(s.c22, r.snd.c22, 1e-9);
        EXPECT_NEAR(s.cv1, r.snd.cv1, 1e-9);
        for (std::size_t k = 0; k < 4; k++) EXPECT_NEAR(s.cap[k], r.snd.cap[k], 1e-9);
        EXPECT_EQ(s.lfsr, r.snd.lfsr);
        EXPECT_EQ(s.mel.ofs, r.snd.mel.ofs);
        EXPECT_NEAR(s.mel.stepT, r.snd.mel.stepT, 1e-9);
        for (std::size_t v = 0; v < 12; v++) EXPECT_NEAR(s.mel.vol[v], r.snd.mel.vol[v], 1e-9);
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", std::max(worst, 0.0));
    RecordProperty("worst_difference_beyond_float_rounding", text);
}

}  // namespace
