#include "app/loop.h"

#include <algorithm>
#include <tuple>

namespace app {

static_assert(std::tuple_size_v<decltype(cabinet::Input::Touches)> == 10,
              "InputLatch keeps as many touches as the snapshot holds");

void Pacer::Start(std::int64_t now) {
    last = now;
    // Half a tick of phase keeps the ticks away from the frame boundaries of
    // a display that runs at the tick rate, where jitter would give frames
    // of zero and two ticks.
    acc = Freq + Freq / 2;
}

std::int64_t Pacer::Advance(std::int64_t now) {
    // A counter that steps back (it should not) must not take ticks away.
    const std::int64_t elapsed = std::max<std::int64_t>(0, now - last);
    last = now;
    acc += elapsed * Rate;
    std::int64_t n = acc / Freq;
    if (n > MaxCatchUp) {
        n = MaxCatchUp;
        acc %= Freq;
    } else {
        acc -= n * Freq;
    }
    return n;
}

std::int64_t Pacer::MillisToNext() const {
    if (acc >= Freq) return 0;
    const std::int64_t units = (Freq - acc + Rate - 1) / Rate;  // counter units, rounded up
    return (units * 1000 + Freq - 1) / Freq;
}

void InputLatch::KeyDown(cabinet::Key k, bool repeat) {
    const auto i = static_cast<std::size_t>(k);
    if (i >= held.size()) return;
    held[i] = true;
    if (!repeat) pressed[i] = true;
}

void InputLatch::KeyUp(cabinet::Key k) {
    const auto i = static_cast<std::size_t>(k);
    if (i >= held.size()) return;
    held[i] = false;
}

void InputLatch::ReleaseAll() { held.fill(false); }

void InputLatch::MouseMove(double x, double y) { mouse = {x, y}; }

void InputLatch::MouseDown() { click = true; }

void InputLatch::Touch(double x, double y) {
    if (numTouches < touches.size()) touches[numTouches++] = {x, y};
}

void InputLatch::Take(cabinet::Input& in) {
    in.Held = held;
    in.Pressed = pressed;
    in.Mouse = mouse;
    in.Click = click;
    in.Touches = touches;
    in.NumTouches = numTouches;
    pressed.fill(false);
    click = false;
    numTouches = 0;
}

}  // namespace app
