#pragma once
// Steady sound against a device with a clock of its own. The cabinet renders
// a tick's worth of sound per tick, and the device consumes it at its own
// pace, never exactly the nominal one (a few tenths of a percent off is
// usual). Left alone the ring then runs dry again and again (gaps) or fills
// up until it discards (latency creeping up, then a jump). This controller
// keeps the ring's fill near a target by nudging the rate the board renders
// at, smoothly: the rate never moves by more than MaxStep of the nominal from
// one tick to the next, and never further than Bound from it.
#include <array>
#include <cstdint>

namespace cabinet {

struct RateControl {
    double Nominal = 48828;      // samples per emulated second at the nominal pace
    double Target = 2400;        // stereo frames to keep in the ring (50 ms at 48000)
    double OutputRate = 48000;   // the device's frames per second
    double Bound = 0.025;        // the furthest the rate may move, as a fraction of Nominal
    double MaxStep = 0.0005;     // the most it moves in one tick, as a fraction
    double Kp = 2.0;             // per second of fill error
    double Ki = 1.0;             // per second of fill error, per second

    double Correction = 0;       // the rate in use is Nominal x (1 + Correction)
    double integral = 0;         // seconds of fill error, times seconds
    std::array<double, 30> recent{};  // the last half second of fills, to average the device's bursts out
    std::size_t nRecent = 0, at = 0;

    // The controller for a device at outputRate frames per second and a
    // board rendering nominal samples per emulated second.
    static RateControl For(double outputRate, double nominal);

    // Takes the ring's fill (stereo frames, before this tick's samples went
    // in) and returns the rate for the next frame, a whole number of samples
    // per emulated second.
    std::int64_t Next(double fill);
    // The fill the controller works on: the mean of the recent ones.
    double Mean() const;
    // Silence to put into a ring that has run dry (at the start, after a
    // pause) so that its mean fill starts at the target: a device that
    // takes burst frames at a time keeps about half a burst more in the ring
    // on average than right after it took one.
    double Prime(double burst) const;
};

}  // namespace cabinet
