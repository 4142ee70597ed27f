#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "board/melody.h"
#include "board/sound.h"

namespace {

using board::highFrac;
using board::Melody;

constexpr double h = 0.016384 / 3200;  // the step at 48828 samples per second

Melody fresh() {
    Melody m;
    m.init();
    return m;
}

double toneHz(std::int64_t d) { return static_cast<double>(d) * 372 / 2048; }

// Runs the melody for about `seconds` and returns the start times of the
// steps in which a row was started; `first` is the index of the first step.
std::vector<double> rowTimes(Melody& m, double seconds, std::int64_t first = 0) {
    std::vector<double> at;
    const auto steps = static_cast<std::int64_t>(seconds / h);
    for (std::int64_t i = 0; i < steps; i++) {
        const std::int64_t before = m.ofs;
        m.tick(h);
        if (m.ofs != before) at.push_back(static_cast<double>(first + i) * h);
    }
    return at;
}

TEST(Melody, InitState) {
    const Melody m = fresh();
    EXPECT_EQ(m.num, 0);
    EXPECT_EQ(m.ofs, 0);
    EXPECT_EQ(m.decay, (std::array<double, 6>{0.5, 0, 0, 1.05, 0, 0}));
    for (std::size_t v = 0; v < 12; v++) EXPECT_EQ(m.freq[v], 0.0);
}

TEST(Melody, RowsOnTheGridAndBanksAlternate) {
    Melody m = fresh();
    m.tune(1);
    m.tick(h);  // the first row starts in the very first step
    EXPECT_EQ(m.ofs, 1);
    EXPECT_EQ(m.shift, 6);
    EXPECT_NEAR(m.freq[6] / 2, toneHz(4871), 1e-9);  // about 884.8 Hz
    EXPECT_NEAR(m.freq[9] / 2, toneHz(2435), 1e-9);  // about 442.3 Hz
    EXPECT_NEAR(toneHz(4871), 884.8, 0.05);
    EXPECT_EQ(m.vol[6], 1.0 - h / 0.5);
    EXPECT_EQ(m.freq[0], 0.0);
    EXPECT_EQ(m.freq[3], 0.0);

    // Row k is due at 0.21 k s: it starts in the step during which that
    // time passes, and the overshoot carries over, so no drift builds up.
    const std::vector<double> at = rowTimes(m, 10.0, 1);
    ASSERT_EQ(at.size(), 47u);
    for (std::size_t i = 0; i < at.size(); i++) {
        SCOPED_TRACE(i);
        const double due = board::rowSeconds * static_cast<double>(i + 1);
        EXPECT_LT(at[i], due + 1e-9);
        EXPECT_GE(at[i] + h, due - 1e-9);
    }
    // Row 1 went to bank 0: voice 0 plays 7298 while voice 6 decays on.
    Melody n = fresh();
    n.tune(1);
    rowTimes(n, 0.215);
    EXPECT_EQ(n.ofs, 2);
    EXPECT_EQ(n.shift, 0);
    EXPECT_NEAR(n.freq[0] / 2, toneHz(7298), 1e-9);
    EXPECT_GT(n.vol[6], 0.5);
    EXPECT_NEAR(n.freq[6] / 2, toneHz(4871), 1e-9);
}

// A note two rows later in the same column and bank replaces the sounding
// one at full volume and keeps the phase of its wave.
TEST(Melody, SameBankNoteReplacesKeepingPhase) {
    Melody m = fresh();
    m.tune(1);
    while (m.ofs < 2) m.tick(h);  // rows 0 and 1
    double phaseBefore = 0;
    while (m.ofs == 2) {
        phaseBefore = m.phase[6];
        m.tick(h);
    }
    // Row 2 gave voice 6 a new note (4871 again) in that step.
    EXPECT_EQ(m.shift, 6);
    EXPECT_EQ(m.vol[6], 1.0 - h / 0.5);
    const double b = phaseBefore + m.freq[6] * 0.5 * h;
    EXPECT_EQ(m.phase[6], b - std::floor(b));
    EXPECT_GT(phaseBefore, 0.0);
}

struct tuneCase {
    const char* Name;
    std::array<std::int64_t, 3> Select;  // tune() calls after one second of tune 1
    bool Restarted;
};
constexpr std::array<tuneCase, 5> tuneCases{{
    {"same tune again changes nothing", {1, 1, 1}, false},
    {"only the low two bits count", {5, 5, 5}, false},
    {"0 then the same tune restarts", {0, 1, 1}, true},
    {"another tune restarts", {3, 3, 3}, true},
    {"another tune and back restarts", {2, 1, 1}, true},
}};

TEST(Melody, TuneRestartRules) {
    for (const tuneCase& c : tuneCases) {
        SCOPED_TRACE(c.Name);
        Melody m = fresh();
        m.tune(1);
        rowTimes(m, 1.0);
        const std::int64_t ofs = m.ofs;
        const std::int64_t shift = m.shift;
        ASSERT_GT(ofs, 3);
        for (const std::int64_t n : c.Select) m.tune(n);
        if (c.Restarted) {
            EXPECT_EQ(m.ofs, 0);
            EXPECT_EQ(m.stepT, 0.0);
        } else {
            EXPECT_EQ(m.ofs, ofs);
        }
        EXPECT_EQ(m.shift, shift);  // never reset by a selection
    }
}

// Through register B: the same top bits do not restart; a change of the top
// bits restarts even with equal low bits.
TEST(Melody, RegisterBSelects) {
    board::Sound s = board::NewSound();
    s.apply(board::SoundReg::B, 0x4F);
    for (int i = 0; i < 100000; i++) s.tick(h);
    const std::int64_t ofs = s.mel.ofs;
    ASSERT_GT(ofs, 1);
    s.apply(board::SoundReg::B, 0x40);
    EXPECT_EQ(s.mel.ofs, ofs);
    s.apply(board::SoundReg::B, 0x80);
    EXPECT_EQ(s.mel.ofs, 0);
    EXPECT_EQ(s.mel.num, 2);
}

// Every tune runs 96 rows. A tune falls silent when its last note has faded
// (column 0 notes last 0.5 s, column 3 notes 1.05 s); after row 95 no row
// starts again. Tune 1's last note starts at 6.51 s: silent from about 7.0 s.
TEST(Melody, SilenceAfterTheTune) {
    for (std::int64_t n = 1; n <= 3; n++) {
        SCOPED_TRACE(n);
        const auto rows = board::tunes[static_cast<std::size_t>(n - 1)];
        double want = 0;
        for (std::size_t r = 0; r < rows.size(); r++) {
            const double start = board::rowSeconds * static_cast<double>(r);
            if (rows[r][0] != 0) want = std::max(want, start + 0.5);
            if (rows[r][3] != 0) want = std::max(want, start + 1.05);
        }
        if (n == 1) {
            EXPECT_NEAR(want, 7.01, 1e-9);
        }

        Melody m = fresh();
        m.tune(n);
        double lastSound = 0;
        double level = 0;
        const auto steps = static_cast<std::int64_t>(21.0 / h);
        for (std::int64_t i = 0; i < steps; i++) {
            level = m.tick(h);
            if (level > 0) lastSound = static_cast<double>(i) * h;
        }
        EXPECT_NEAR(lastSound, want, 0.01);
        EXPECT_EQ(m.ofs, board::tuneLength);
        EXPECT_EQ(level, 0.0);
        for (std::size_t v = 0; v < 12; v++) EXPECT_EQ(m.freq[v], 0.0);
    }
}

// The level is the mean over the four sounding voices, each weighted by its
// volume at the step's start.
TEST(Melody, VoiceLevel) {
    struct levelCase {
        const char* Name;
        std::size_t Voice;
        double Vol, Phase;
        double Want;
    };
    constexpr std::array<levelCase, 4> cases{{
        {"volume 0.3 high for the whole step", 0, 0.3, 0.1, 0.3 / 4},
        {"volume 0.3 low for the whole step", 0, 0.3, 0.6, 0.0},
        {"bank 1 voice counts the same", 9, 0.5, 0.2, 0.5 / 4},
        {"a muted column does not sound", 1, 1.0, 0.1, 0.0},
    }};
    for (const levelCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Melody m = fresh();
        m.freq[c.Voice] = 100;  // 0.5 periods per 10 ms: far less in one step
        m.vol[c.Voice] = c.Vol;
        m.phase[c.Voice] = c.Phase;
        EXPECT_DOUBLE_EQ(m.tick(h), c.Want);
    }
}

struct fracCase {
    const char* Name;
    double A, B, Want;
};
constexpr std::array<fracCase, 8> fracCases{{
    {"inside a high half", 0.1, 0.2, 1.0},
    {"inside a low half", 0.6, 0.7, 0.0},
    {"one whole period", 0.0, 1.0, 0.5},
    {"empty interval", 0.3, 0.3, 0.0},
    {"reversed interval", 0.7, 0.6, 0.0},
    {"across the falling edge", 0.25, 0.75, 0.5},
    {"across the rising edge", 0.75, 1.25, 0.5},
    {"into the next period", 0.4, 1.2, 0.375},
}};

TEST(Melody, HighFrac) {
    for (const fracCase& c : fracCases) {
        SCOPED_TRACE(c.Name);
        EXPECT_DOUBLE_EQ(highFrac(c.A, c.B), c.Want);
    }
}

// A run of steps rendered at once gives exactly what the same steps give one
// at a time: rows due inside a run, notes fading out in it, phases crossing
// half periods, long and short steps.
TEST(Melody, RunEqualsSteps) {
    struct runCase {
        const char* Name;
        std::int64_t Tune;
        double Dt;
        double Before;    // seconds stepped one at a time first
        double Vol0;      // > 0: voice 0 set to this volume, just below half a period
        std::size_t Run;  // steps per run
    };
    constexpr std::array<runCase, 6> cases{{
        {"tune 1 from its first row", 1, h, 0, 0, 500},
        {"tune 3 mid-way, rows inside runs", 3, h, 3.0, 0, 512},
        {"tune 1 as its last note fades out", 1, h, 6.95, 0, 512},
        {"tune 2 with long steps", 2, 2.56e-4, 1.0, 0, 300},
        {"tune 3 with short steps", 3, 0.016384 / 31252, 0.5, 0, 512},
        {"a note a step from silence", 0, h, 0, h / 0.5 * 0.5, 64},
    }};
    for (const runCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Melody m = fresh();
        m.tune(c.Tune);
        if (c.Vol0 > 0) {
            m.freq[0] = 1000;
            m.vol[0] = c.Vol0;
            m.phase[0] = 0.4999;
        }
        const auto before = static_cast<std::int64_t>(c.Before / c.Dt);
        for (std::int64_t i = 0; i < before; i++) m.tick(c.Dt);
        Melody one = m;
        std::vector<double> lv(c.Run);
        for (int run = 0; run < 40; run++) {
            m.render(c.Dt, c.Run, lv.data());
            for (std::size_t i = 0; i < c.Run; i++) ASSERT_EQ(lv[i], one.tick(c.Dt)) << "run " << run << " step " << i;
        }
        EXPECT_EQ(m.ofs, one.ofs);
        EXPECT_EQ(m.stepT, one.stepT);
        EXPECT_EQ(m.shift, one.shift);
        EXPECT_EQ(m.freq, one.freq);
        EXPECT_EQ(m.vol, one.vol);
        EXPECT_EQ(m.phase, one.phase);
    }
}

// Idle voices stay idle and the level is 0 without a tune.
TEST(Melody, NoTuneNoSound) {
    Melody m = fresh();
    for (int i = 0; i < 1000; i++) ASSERT_EQ(m.tick(h), 0.0);
    EXPECT_EQ(m.ofs, 0);
}

}  // namespace
