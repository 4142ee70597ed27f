#include "app/loop.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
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

void Pacer::Hold(std::int64_t now) {
    last = now;
    acc = Freq / 2;
}

void RefreshGrid::Start(double p) {
    period = p;
    span = 0;
    anchored = false;
    missed = 0;
    placed = 0;
    places = 0;
    drifted.fill(-1000000);
    wanders = false;
}

void RefreshGrid::anchor(std::int64_t now) {
    anchored = true;
    t0 = now;
    k = 0;
    late = 0;
    n = meanK = meanT = cKT = cKK = 0;
    offset = 0;
}

RefreshGrid::Placed RefreshGrid::Place(std::int64_t now) {
    placed = std::min(placed + 1, 16);
    places++;
    const bool first = !anchored;
    if (first) anchor(now);
    const double t = static_cast<double>(now - t0);
    const double x = (t - offset) / period;
    const auto kn = static_cast<std::int64_t>(std::llround(x));
    const bool tooSoon = !first && kn <= k;
    missed = static_cast<std::uint16_t>((missed << 1) | (tooSoon ? 1u : 0u));
    if (tooSoon) return {};
    // The first present after anchoring is taken to follow the previous one
    // by a refresh: there is nothing yet to measure it against.
    const std::int64_t steps = first ? 1 : kn - k;
    k = kn;
    if (std::abs(x - static_cast<double>(kn)) > 0.25) {
        // Far from any refresh: woken late now and then, or the display
        // changed. Several in a row: start the grid again from here.
        if (++late >= 3) {
            anchor(now);
            // A display drifts off its grid rarely (a change of mode); a
            // throttle does it every few seconds.
            std::rotate(drifted.begin(), drifted.begin() + 1, drifted.end());
            drifted.back() = places;
            wanders = wanders || places - drifted.front() < 600;
        }
        return {true, steps};
    }
    late = 0;
    n += 1;
    const double dk = static_cast<double>(kn) - meanK;
    meanK += dk / n;
    const double dt = t - meanT;
    meanT += dt / n;
    cKT += dk * (t - meanT);
    cKK += dk * (static_cast<double>(kn) - meanK);
    // A line over a longer span than the period in use replaces it; a
    // new anchor's short line does not undo what a long one measured.
    if (n >= 4 && kn >= 4 && kn >= span && cKK > 0) {
        period = cKT / cKK;
        offset = meanT - period * meanK;
        span = kn;
    }
    return {true, steps};
}

bool RefreshGrid::Failed() const { return wanders || (placed >= 16 && std::popcount(missed) > 8); }

void Cadence::Start(Pacing a, double statedHz, std::int64_t f, std::int64_t now) {
    asked = a;
    freq = f;
    clock = Pacer{};
    clock.Freq = f;
    clock.Start(now);
    stated = statedHz;
    grid = asked != Pacing::Clock && statedHz > 0;
    placedLast = false;
    lastShown = false;
    settled = false;
    changes = 0;
    if (grid) {
        refresh.Start(static_cast<double>(f) / statedHz);
        wasPerRefresh = perRefresh();
        phase = ticksPerRefresh() / 2;
        say(wasPerRefresh ? "one tick per refresh" : "60 ticks a second in an even pattern", statedHz);
    } else {
        say(asked == Pacing::Clock ? "60 ticks a second by the clock, as asked"
                                   : "60 ticks a second by the clock: no refresh to wait on",
            0);
    }
}

double Cadence::hz() const { return static_cast<double>(freq) / refresh.Period(); }

bool Cadence::perRefresh() const {
    // Until a second of refreshes is measured the stated rate decides, so
    // that the choice does not flap while the period is learnt.
    const double rate = refresh.Span() >= 60 ? hz() : stated;
    return asked == Pacing::Refresh || std::abs(rate / 60 - 1) <= 0.02;
}

double Cadence::ticksPerRefresh() const {
    // A ratio of small numbers near the measured one (5/12 at 144 Hz) makes
    // a pattern that repeats exactly, for ever; the sound's rate control
    // takes up the few hundredths of a percent between them.
    const double r = 60 / hz();
    for (int q = 1; q <= 12; q++) {
        const double p = std::round(r * q);
        if (p > 0 && std::abs(p / q / r - 1) <= 0.005) return p / q;
    }
    return r;
}

std::int64_t Cadence::Due(std::int64_t now) {
    if (!(grid && placedLast)) return clock.Advance(now);
    // On the grid the clock only stands by, in step, for a present that
    // does not come back on a refresh: the turn after it takes the ticks the
    // clock says are due, none if it came back at once.
    clock.Hold(now);
    const std::int64_t d = due;
    due = 0;
    return d;
}

void Cadence::Presented(std::int64_t now, bool shown) {
    if (!grid) return;
    placedLast = false;
    lastShown = shown;
    if (!shown) {
        refresh.Restart();
        return;
    }
    const RefreshGrid::Placed r = refresh.Place(now);
    if (refresh.Failed()) {
        grid = false;
        clock.Hold(now);
        say("60 ticks a second by the clock: presents do not keep to a refresh", 0);
        return;
    }
    if (!r.Fits) return;
    placedLast = true;
    const bool per = perRefresh();
    if (per) {
        due = r.Steps;
        // Half a refresh of phase when the pattern takes over: the changes
        // of tick fall between two refreshes, never on one.
        phase = ticksPerRefresh() / 2;
    } else {
        phase += static_cast<double>(r.Steps) * ticksPerRefresh();
        due = static_cast<std::int64_t>(std::floor(phase));
        phase -= static_cast<double>(due);
    }
    due = std::min(due, clock.MaxCatchUp);
    // The rate as measured over five seconds is told once.
    const bool measured = !settled && static_cast<double>(refresh.Span()) >= 5 * hz();
    if (per != wasPerRefresh || measured) {
        settled = settled || measured;
        wasPerRefresh = per;
        say(per ? "one tick per refresh" : "60 ticks a second in an even pattern", hz());
    }
}

void Cadence::say(const char* how, double rate) {
    if (rate > 0) {
        std::snprintf(said, sizeof said, "%s, display %.2f Hz", how, rate);
    } else {
        std::snprintf(said, sizeof said, "%s", how);
    }
    changes++;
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

void InputLatch::PadSeen(std::size_t pad, const std::array<bool, cabinet::PadButtons>& before,
                         const std::array<bool, cabinet::PadButtons>& now) {
    for (std::size_t b = 0; b < cabinet::PadButtons; b++)
        if (now[b] && !before[b]) PadDown(pad, static_cast<cabinet::Pad>(b));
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
                bool shown = false;
                if (cabinet::Outcome painted = paint(scene, shown); !painted.Ok()) return painted;
            }
            const Waited w = await();
            if (!w.Ok()) return {w.Error};
            if (w.Closed) return {};
            latch.Take(in);
            if (scene.Update(in, *this) == cabinet::Status::Quit) return {};
        }
    }
    ticking();
    Cadence cadence;
    cadence.Start(pacing, pacing == Pacing::Clock ? 0 : refreshHz(), counterRate(), counter());
    std::uint64_t told = 0;
    std::int64_t firstChange = -1;  // when the oldest input change not yet ticked was seen
    for (;;) {
        const std::uint64_t before = latch.Changes();
        if (!poll()) return {};
        samplePads();
        if (latch.Changes() != before && firstChange < 0) firstChange = counter();
        if (cadence.Changes() != told) {
            told = cadence.Changes();
            scene.Paced(cadence.Said());
        }
        const std::int64_t n = cadence.Due(counter());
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
        if (n > 0 || dirty || cadence.PaintsAnyway()) {
            dirty = false;
            bool shown = false;
            if (cabinet::Outcome painted = paint(scene, shown); !painted.Ok()) return painted;
            cadence.Presented(counter(), shown);
            continue;
        }
        // Nothing due: sleep until the next tick, waking early for input.
        doze(std::max<std::int64_t>(1, cadence.MillisToNext()));
    }
}

cabinet::Outcome Shell::paint(Scene& scene, bool& shown) {
    shown = false;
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
    cabinet::Outcome presented = present(p);
    const std::int64_t t2 = counter();
    shown = presented.Ok();
    scene.Drawn({micros(t1 - t0), micros(t2 - t1), tickStart < 0 ? -1 : micros(t2 - tickStart)});
    return presented;
}

std::int64_t Shell::micros(std::int64_t counts) const {
    return static_cast<std::int64_t>(static_cast<double>(counts) * 1e6 / static_cast<double>(counterRate()));
}

}  // namespace app
