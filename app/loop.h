#pragma once
// The device-independent half of the run loop: turning real time into
// 60 Hz ticks, and turning input events that arrive between ticks into one
// snapshot per tick. Kept apart from SDL so that both can be tested with
// made-up clocks and events.
#include <array>
#include <cstddef>
#include <cstdint>

#include "cabinet/platform.h"

namespace app {

// Fixed-step pacing: every second of real time yields exactly Rate ticks,
// whatever the display's refresh rate. Time is kept in counter units times
// Rate, so a counter frequency that is not a multiple of Rate never drifts.
struct Pacer {
    std::int64_t Freq = 1000;     // counter units per second
    std::int64_t Rate = 60;       // ticks per second
    std::int64_t MaxCatchUp = 5;  // ticks run at most for one call of Advance
    std::int64_t acc = 0;         // real time not yet spent on ticks, counter units x Rate
    std::int64_t last = 0;        // counter value of the previous call

    // Starts the clock at now with one tick due at once, so that the first
    // picture does not wait, and the next one half a tick later.
    void Start(std::int64_t now);
    // Takes the time up to now and returns the ticks to run (0..MaxCatchUp).
    // After a stall longer than MaxCatchUp ticks the rest is dropped, so that
    // the machine does not race to catch up; the phase within a tick is kept.
    [[nodiscard]] std::int64_t Advance(std::int64_t now);
    // Whole milliseconds to wait until the next tick is due, rounded up;
    // 0 when one is due already.
    [[nodiscard]] std::int64_t MillisToNext() const;
};

// Collects the events between ticks. A key counts as pressed in the next tick
// that takes the input even when it was released again before that tick, and
// only in that one tick: a frame that runs several catch-up ticks hands the
// press to the first of them.
class InputLatch {
public:
    // repeat: the system's key repeat, which never counts as a press.
    void KeyDown(cabinet::Key k, bool repeat);
    void KeyUp(cabinet::Key k);
    // The window lost the keyboard: no key may stay down for ever.
    void ReleaseAll();
    void MouseMove(double x, double y);  // logical-screen pixels
    void MouseDown();                    // the left button
    // A touch that began, in logical-screen pixels. Beyond the snapshot's
    // room further touches in the same tick are dropped.
    void Touch(double x, double y);

    // Writes the keys, the pointer and the touches of this tick into in and
    // clears the latched presses, clicks and touches. Gamepads are not
    // touched: they are read as levels when the tick runs.
    void Take(cabinet::Input& in);

private:
    std::array<bool, cabinet::KeyCount> held{};
    std::array<bool, cabinet::KeyCount> pressed{};
    cabinet::Point mouse;
    bool click = false;
    std::array<cabinet::Point, 10> touches{};
    std::size_t numTouches = 0;
};

}  // namespace app
