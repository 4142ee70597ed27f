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
    if (!repeat) {
        pressed[i] = true;
        changes++;
    }
}

void InputLatch::KeyUp(cabinet::Key k) {
    const auto i = static_cast<std::size_t>(k);
    if (i >= held.size()) return;
    held[i] = false;
    changes++;
}

void InputLatch::ReleaseAll() { held.fill(false); }

void InputLatch::MouseMove(double x, double y) { mouse = {x, y}; }

void InputLatch::MouseDown() {
    click = true;
    changes++;
}

void InputLatch::Touch(double x, double y) {
    if (numTouches < touches.size()) touches[numTouches++] = {x, y};
    changes++;
}

void InputLatch::PadDown(std::size_t pad, cabinet::Pad b) {
    const auto i = static_cast<std::size_t>(b);
    if (pad >= padPressed.size() || i >= cabinet::PadButtons) return;
    padPressed[pad][i] = true;
    changes++;
}

void InputLatch::Take(cabinet::Input& in) {
    in.Held = held;
    in.Pressed = pressed;
    in.Mouse = mouse;
    in.Click = click;
    in.Touches = touches;
    in.NumTouches = numTouches;
    for (std::size_t p = 0; p < padPressed.size(); p++) in.Pads[p].Pressed = padPressed[p];
    for (auto& p : padPressed) p.fill(false);
    pressed.fill(false);
    click = false;
    numTouches = 0;
}

RunResult Shell::Run(Scene& scene, Pace how) {
    if (!opened()) return {"the window is not open"};
    mode = how;
    if (mode == Pace::Events) {
        for (;;) {
            if (dirty) {
                dirty = false;
                if (cabinet::Outcome painted = paint(scene); !painted.Ok()) return painted;
            }
            const Waited w = await();
            if (!w.Ok()) return {w.Error};
            if (w.Closed) return {};
            latch.Take(in);
            if (scene.Update(in, *this) == cabinet::Status::Quit) return {};
        }
    }
    ticking();
    Pacer pacer;
    pacer.Freq = counterRate();
    pacer.Start(counter());
    std::int64_t firstChange = -1;  // when the oldest input change not yet ticked was seen
    for (;;) {
        const std::uint64_t before = latch.Changes();
        if (!poll()) return {};
        samplePads();
        if (latch.Changes() != before && firstChange < 0) firstChange = counter();
        const std::int64_t n = pacer.Advance(counter());
        for (std::int64_t i = 0; i < n; i++) {
            // Presses go to the first tick only: the later ones of a
            // catch-up find the latch empty.
            latch.Take(in);
            readPads(in);
            tickStart = counter();
            scene.InputAge(firstChange < 0 ? -1 : micros(tickStart - firstChange));
            firstChange = -1;
            if (scene.Update(in, *this) == cabinet::Status::Quit) return {};
        }
        if (n > 0 || dirty) {
            dirty = false;
            if (cabinet::Outcome painted = paint(scene); !painted.Ok()) return painted;
            continue;
        }
        // Nothing due: sleep until the next tick, waking early for input.
        doze(std::max<std::int64_t>(1, pacer.MillisToNext()));
    }
}

cabinet::Outcome Shell::paint(Scene& scene) {
    const OutputSize size = outputSize();
    if (!size.Ok()) return {size.Error};
    const std::int64_t w = size.W, h = size.H;
    if (w <= 0 || h <= 0) return {};  // minimised: nothing to show
    const std::int64_t t0 = counter();
    const cabinet::Picture p = scene.Draw(w, h);
    const std::int64_t t1 = counter();
    const video::Image* c = p.Canvas;
    if (c && (c->W < 0 || c->H < 0 || c->Stride < c->W * 4 ||
              c->Pix.size() < static_cast<std::size_t>(c->Stride * c->H))) {
        return {"canvas smaller than its size"};
    }
    cabinet::Outcome shown = present(p);
    const std::int64_t t2 = counter();
    scene.Drawn({micros(t1 - t0), micros(t2 - t1), tickStart < 0 ? -1 : micros(t2 - tickStart)});
    return shown;
}

std::int64_t Shell::micros(std::int64_t counts) const {
    return static_cast<std::int64_t>(static_cast<double>(counts) * 1e6 / static_cast<double>(counterRate()));
}

}  // namespace app
