#include "board/melody.h"

#include <algorithm>
#include <cmath>

namespace board {

namespace {

// floor for the phases met here: a voice's phase lies in [0, 1) and one step
// moves it by far less than a period, so nearly every call is answered by a
// comparison (the same value std::floor gives) instead of a library call.
double phaseFloor(double x) {
    if (x >= 0 && x < 1) return 0;
    if (x >= 1 && x < 2) return 1;
    return std::floor(x);
}

// Time spent high up to phase x.
double highUpTo(double x) {
    const double f = phaseFloor(x);
    return f * 0.5 + std::min(x - f, 0.5);
}

inline double highFracOf(double a, double b) {
    if (a >= b) return 0;
    // Most steps stay inside one half-period, where the general formula
    // gives exactly 1 (high half) or 0 (low half).
    if (a >= 0 && b <= 0.5) return 1;
    if (a >= 0.5 && b < 1) return 0;
    return (highUpTo(b) - highUpTo(a)) / (b - a);
}

}  // namespace

double highFrac(double a, double b) { return highFracOf(a, b); }

void Melody::tune(std::int64_t n) {
    n &= 3;
    if (n == num) return;
    num = n;
    ofs = 0;
    stepT = 0;
}

double Melody::tick(double dt) {
    double lv = 0;
    render(dt, 1, &lv);
    return lv;
}

void Melody::render(double dt, std::size_t n, double* lv) {
    if (dt != kDt || decay != kDecay) {
        kDt = dt;
        kDecay = decay;
        kCount = 0;
        for (std::size_t v = 0; v < freq.size(); v++) {
            const double c = decay[v % 6];
            if (c == 0) continue;
            kVoices[kCount] = static_cast<std::uint8_t>(v);
            kFade[kCount] = dt / c;
            kCount++;
        }
    }
    // Runs of steps between rows: a row takes effect at the start of the
    // step in which stepT falls to 0 or below, before that step's voices.
    std::size_t i = 0;
    while (i < n) {
        std::size_t j = n;
        if (num != 0) {
            stepT -= dt;
            if (stepT <= 0) {
                // The overshoot carries over, so rows stay on a fixed grid.
                stepT += rowSeconds;
                startRow();
            }
            // The steps surely before the next row (the countdown's rounding
            // is far below a step), then the checked ones; the countdown of
            // the step that brings a row is taken again in the next round.
            j = i + 1;
            const double room = stepT / dt - 2;
            if (room > 0) {
                const std::size_t k = room < static_cast<double>(n - j) ? static_cast<std::size_t>(room) : n - j;
                for (std::size_t q = 0; q < k; q++) stepT -= dt;
                j += k;
            }
            for (; j < n; j++) {
                if (stepT - dt <= 0) break;
                stepT -= dt;
            }
        }
        sound(j - i, lv + i);
        i = j;
    }
    // Muted columns are skipped and not counted: the level is the mean over
    // the voices of the sounding columns.
    if (kCount == 0) return;
    const auto k = static_cast<double>(kCount);
    for (std::size_t s = 0; s < n; s++) lv[s] /= k;
}

void Melody::startRow() {
    if (ofs >= tuneLength) return;  // the tune has ended
    shift ^= 6;
    const std::span<const TuneRow> t = tunes[static_cast<std::size_t>(num - 1)];
    if (ofs < static_cast<std::int64_t>(t.size())) {
        const TuneRow& row = t[static_cast<std::size_t>(ofs)];
        for (std::size_t i = 0; i < row.size(); i++) {
            const std::int64_t d = row[i];
            if (d == 0) continue;
            const std::size_t v = static_cast<std::size_t>(shift) + i;
            // The phase is kept: a new note continues the wave.
            freq[v] = static_cast<double>(d) * 372 * 0.0009765625;
            vol[v] = 1;
        }
    }
    ofs++;
}

namespace {

// Plays one voice for up to n steps: its contribution to step s is written
// to lv[s] (First) or added to it. Returns the steps played, fewer than n
// when the note fades out (vol is then 0).
template <bool First>
std::size_t voiceRun(double& phase, double& vol, double inc, double fade, std::size_t n, double* lv) {
    double a = phase;
    double vl = vol;
    std::size_t s = 0;
    auto put = [lv](std::size_t i, double c) {
        if constexpr (First) {
            lv[i] = c;
        } else {
            lv[i] += c;
        }
    };
    // The steps before the note can fade out: the volume falls by fade per
    // step, with a rounding error per step far below fade, so two steps'
    // worth of margin is plenty. And when every step moves the phase (the
    // increment is at least the spacing of the doubles below 1), a step
    // whose end lies in the high half started in it too.
    const double room = vl / fade - 2;
    std::size_t sure = 0;
    if (room > 0 && inc >= 0x1p-52) sure = room < static_cast<double>(n) ? static_cast<std::size_t>(room) : n;
    while (s < sure) {
        // The phase stays in [0, 1), so most steps lie inside one half of
        // the wave, wholly high or wholly low: count the steps surely inside
        // the current half (a margin covers the rounding of the phase, at
        // most half a spacing of the doubles below 1 per step), take them
        // without a check, then one step with all the checks.
        const bool inHigh = a < 0.5;
        const double room = ((inHigh ? 0.5 : 1.0) - a) / (inc + 0x1p-52) - 1;
        const std::size_t left = sure - s;
        const std::size_t k = room > 0 ? (room < static_cast<double>(left) ? static_cast<std::size_t>(room) : left) : 0;
        if (inHigh) {
            for (std::size_t j = 0; j < k; j++, s++) {
                put(s, vl);
                a += inc;
                vl -= fade;
            }
        } else {
            for (std::size_t j = 0; j < k; j++, s++) {
                put(s, 0);
                a += inc;
                vl -= fade;
            }
        }
        if (s == sure) break;
        const double b = a + inc;
        if (b <= 0.5) {
            put(s, vl);
            a = b;
        } else if (a >= 0.5 && b < 1) {
            put(s, 0);
            a = b;
        } else {
            put(s, highFracOf(a, b) * vl);
            a = b - phaseFloor(b);
        }
        vl -= fade;
        s++;
    }
    while (s < n) {
        const double b = a + inc;
        if (b <= 0.5 && a < b) {
            put(s, vl);
            a = b;
        } else if (a >= 0.5 && b < 1) {
            put(s, 0);
            a = b;
        } else {
            put(s, highFracOf(a, b) * vl);
            a = b - phaseFloor(b);
        }
        s++;
        vl -= fade;
        if (vl <= 0) {
            vl = 0;
            break;
        }
    }
    phase = a;
    vol = vl;
    return s;
}

}  // namespace

// The sounding voices' levels, summed, for n steps with no row: voice by
// voice in voice order, which sums each step's contributions in the same
// order as walking the voices step by step.
void Melody::sound(std::size_t n, double* lv) {
    bool first = true;
    for (std::size_t i = 0; i < kCount; i++) {
        const std::size_t v = kVoices[i];
        if (vol[v] <= 0 || freq[v] == 0) continue;
        const double inc = freq[v] * 0.5 * kDt;
        if (first) {
            const std::size_t played = voiceRun<true>(phase[v], vol[v], inc, kFade[i], n, lv);
            std::fill(lv + played, lv + n, 0.0);
            first = false;
        } else {
            voiceRun<false>(phase[v], vol[v], inc, kFade[i], n, lv);
        }
        // A note that has faded out leaves its voice idle.
        if (vol[v] == 0) freq[v] = 0;
    }
    if (first) std::fill(lv, lv + n, 0.0);
}

}  // namespace board
