#pragma once
// The sound's way from the board to a device, with the board reduced to how
// many samples it renders: each emulated frame yields what one frame gives at
// the rate in use, the rate control steers that rate by the ring's fill as
// the cabinet does (starting again at the target when the ring ran dry), and
// the device pulls bursts on a clock of its own. For the tests of the rate
// control and of the loop's pacing, which run ten simulated minutes in a
// moment.
#include <cmath>
#include <cstdint>
#include <vector>

#include "board/board.h"
#include "cabinet/ratecontrol.h"
#include "cabinet/ring.h"

namespace testsound {

class SoundPath {
public:
    // A device at out frames a second by the nominal clock, running speed
    // times that by its own, taking burst frames at a time.
    SoundPath(double speed, std::int64_t burst, double out = 48000)
        : Ring(static_cast<std::int64_t>(out) / 2),
          Control(cabinet::RateControl::For(out, std::floor(out * board::FrameRate / 60))),
          rate(static_cast<std::int64_t>(Control.Nominal)),
          pull(static_cast<std::size_t>(burst) * 4),
          every(static_cast<double>(burst) / (out * speed)) {}

    // The device's pulls up to seconds of real time.
    void DeviceUntil(double seconds) {
        for (; next <= seconds; next += every) Ring.Read(pull);
    }

    // One emulated frame: its samples into the ring, then the rate for the
    // next one. Returns the fill the control saw, in stereo frames.
    double Frame() {
        const double b = static_cast<double>(rate) * board::FrameSeconds + pending;
        const auto n = static_cast<std::size_t>(b);
        pending = b - static_cast<double>(n);
        const double fill = static_cast<double>(Ring.Size() / 2);
        if (fill == 0) {
            frame.assign(static_cast<std::size_t>(Control.Prime(static_cast<double>(Ring.Burst()))) * 2, 0.0f);
            Ring.write(frame);
        }
        frame.assign(n * 2, 0.1f);
        Ring.write(frame);
        rate = Control.Next(fill);
        return fill;
    }

    cabinet::Ring Ring;
    cabinet::RateControl Control;

private:
    std::int64_t rate;
    double pending = 0;
    std::vector<float> frame;
    std::vector<std::uint8_t> pull;
    double every;      // seconds between the device's pulls
    double next = 0;   // when it pulls next
};

}  // namespace testsound
