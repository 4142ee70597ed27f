#include "cabinet/ratecontrol.h"

#include <algorithm>
#include <cmath>

namespace cabinet {

namespace {
constexpr double tickSeconds = 1.0 / 60;
}

RateControl RateControl::For(double outputRate, double nominal) {
    RateControl c;
    c.OutputRate = outputRate;
    c.Nominal = nominal;
    c.Target = 0.05 * outputRate;
    return c;
}

double RateControl::Prime(double burst) const { return std::max(0.0, Target - burst / 2); }

double RateControl::Mean() const {
    if (nRecent == 0) return Target;
    double s = 0;
    for (std::size_t i = 0; i < nRecent; i++) s += recent[i];
    return s / static_cast<double>(nRecent);
}

std::int64_t RateControl::Next(double fill) {
    recent[at] = fill;
    at = (at + 1) % recent.size();
    nRecent = std::min(nRecent + 1, recent.size());
    // The error in seconds of sound: positive when the ring holds too much,
    // which calls for a slower rate.
    const double e = (Mean() - Target) / OutputRate;
    const double next = integral + e * tickSeconds;
    double want = -(Kp * e + Ki * next);
    // The integral only grows while the correction it asks for can be had,
    // so that it does not wind up against the bound.
    if (std::abs(want) <= Bound) integral = next;
    want = std::clamp(want, -Bound, Bound);
    Correction += std::clamp(want - Correction, -MaxStep, MaxStep);
    return std::llround(Nominal * (1 + Correction));
}

}  // namespace cabinet
