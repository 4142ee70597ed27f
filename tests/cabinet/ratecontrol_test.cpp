// The audio rate control against simulated device clocks: devices 2 % slow
// to 1 % fast, pulling in the burst sizes real drivers use, for ten
// simulated minutes. After the first second the ring never runs dry and
// never discards, its fill stays near the target, and the rate moves
// smoothly and within its bound.
#include "cabinet/ratecontrol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "support/sound_path.h"

namespace {

struct clockCase {
    const char* Name;
    double Speed;         // the device's pace against the nominal one
    std::int64_t Burst;   // frames per callback
};

constexpr clockCase clockCases[] = {
    {"2 % slow, bursts of 512", 0.98, 512},
    {"0.5 % slow, bursts of 3360 (70 ms)", 0.995, 3360},
    {"exact, bursts of 1024", 1.0, 1024},
    {"0.5 % fast, bursts of 2048", 1.005, 2048},
    {"1 % fast, bursts of 3360 (70 ms)", 1.01, 3360},
    {"1 % fast, bursts of 256", 1.01, 256},
};

TEST(RateControl, HoldsTheFillAgainstEveryDeviceClock) {
    constexpr double out = 48000;
    for (const clockCase& c : clockCases) {
        SCOPED_TRACE(c.Name);
        testsound::SoundPath path(c.Speed, c.Burst, out);
        const cabinet::RateControl& rc = path.Control;
        double fillSum = 0;
        std::int64_t fillN = 0;
        double worstFill = 0, worstStep = 0, worstCorrection = 0;
        std::int64_t silence = 0, trimmed = 0;
        constexpr std::int64_t ticks = 60 * 600;
        for (std::int64_t t = 0; t < ticks; t++) {
            path.DeviceUntil(static_cast<double>(t) / 60);
            if (t == 60) (void)path.Ring.TakeLosses();  // the first second is the start
            const double before = rc.Correction;
            const double fill = path.Frame();
            worstStep = std::max(worstStep, std::abs(rc.Correction - before));
            worstCorrection = std::max(worstCorrection, std::abs(rc.Correction));
            if (t >= 60) {
                fillSum += fill;
                if (++fillN == 60) {  // one second's mean against the target
                    worstFill = std::max(worstFill, std::abs(fillSum / 60 - rc.Target) / out);
                    fillSum = 0;
                    fillN = 0;
                }
            }
        }
        const cabinet::Ring::Losses l = path.Ring.TakeLosses();
        silence += l.Silence;
        trimmed += l.Trimmed;
        EXPECT_EQ(silence, 0);
        EXPECT_EQ(trimmed, 0);
        EXPECT_LE(worstFill, 0.015) << "worst mean fill error, seconds";
        EXPECT_LE(worstCorrection, rc.Bound + 1e-12);
        EXPECT_LE(worstStep, rc.MaxStep + 1e-12);
        RecordProperty(c.Name, static_cast<int>(worstFill * 1e6));
    }
}

}  // namespace
