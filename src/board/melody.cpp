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

void melody::init() {
    *this = melody{};
    // Only columns 0 and 3 are wired to the output.
    decay = {0.5, 0, 0, 1.05, 0, 0};
}

void melody::tune(std::int64_t n) {
    n &= 3;
    if (n == num) return;
    num = n;
    ofs = 0;
    stepT = 0;
}

double melody::tick(double dt) {
    if (num != 0) {
        stepT -= dt;
        if (stepT <= 0) {
            // The overshoot carries over, so rows stay on a fixed grid.
            stepT += rowSeconds;
            if (ofs < tuneLength) {
                shift ^= 6;
                const std::span<const tuneRow> t = tunes[static_cast<std::size_t>(num - 1)];
                if (ofs < static_cast<std::int64_t>(t.size())) {
                    const tuneRow& row = t[static_cast<std::size_t>(ofs)];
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
        }
    }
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
    // Muted columns are skipped and not counted: the level is the mean over
    // the voices of the sounding columns.
    double s = 0;
    const auto k = static_cast<std::int64_t>(kCount);
    for (std::size_t i = 0; i < kCount; i++) {
        const std::size_t v = kVoices[i];
        const double f = freq[v];
        const double vl = vol[v];
        if (vl <= 0 || f == 0) continue;
        const double a = phase[v];
        const double b = a + f * 0.5 * dt;
        phase[v] = b - phaseFloor(b);
        s += highFracOf(a, b) * vl;
        const double nv = vl - kFade[i];
        if (nv <= 0) {
            vol[v] = 0;
            freq[v] = 0;
        } else {
            vol[v] = nv;
        }
    }
    return k == 0 ? 0 : s / static_cast<double>(k);
}

}  // namespace board
