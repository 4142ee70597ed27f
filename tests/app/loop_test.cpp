#include "app/loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Frames presented at a display's rate against a counter of some frequency:
// the ticks must add up to real time without drift, and each frame must get
// only as many as the rates allow.
struct displayCase {
    const char* Name;
    std::int64_t Freq;       // counter units per second
    double DisplayHz;        // frames per second of the display
    std::int64_t Seconds;
    std::int64_t MaxPerFrame;
};

constexpr displayCase displayCases[] = {
    {"60 Hz display, millisecond counter", 1000, 60, 10, 1},
    {"144 Hz display, nanosecond counter", 1000000000, 144, 10, 1},
    {"30 Hz display: two ticks a frame", 1000000000, 30, 10, 2},
    {"59.94 Hz display, counter rate not a multiple of 60", 3579545, 59.94, 20, 2},
    {"50 Hz display, 10 MHz counter", 10000000, 50, 10, 2},
};

TEST(Pacer, TicksFollowRealTimeAtAnyDisplayRate) {
    for (const displayCase& c : displayCases) {
        SCOPED_TRACE(c.Name);
        app::Pacer p;
        p.Freq = c.Freq;
        p.Start(0);
        const auto frames = static_cast<std::int64_t>(c.DisplayHz * static_cast<double>(c.Seconds));
        std::int64_t total = 0, most = 0, now = 0;
        for (std::int64_t f = 1; f <= frames; f++) {
            now = static_cast<std::int64_t>(static_cast<double>(f) * static_cast<double>(c.Freq) / c.DisplayHz);
            const std::int64_t n = p.Advance(now);
            total += n;
            if (f > 1) most = std::max(most, n);  // the first frame also gets the tick due at start
        }
        // One tick at start and half a tick of phase, then one per 1/60 s.
        EXPECT_EQ(total, (c.Freq + c.Freq / 2 + now * 60) / c.Freq);
        EXPECT_LE(most, c.MaxPerFrame);
    }
}

TEST(Pacer, StallRunsAFewTicksThenKeepsThePace) {
    app::Pacer p;
    p.Freq = 6000;  // 100 units per tick
    p.Start(0);
    EXPECT_EQ(p.Advance(0), 1) << "one tick is due at start";
    EXPECT_EQ(p.Advance(50), 1) << "the next half a tick later";
    EXPECT_EQ(p.Advance(6100), 5) << "a one-second stall runs at most five ticks";
    // The rest of the stall is dropped, but the half tick of phase is kept.
    EXPECT_EQ(p.Advance(6149), 0);
    EXPECT_EQ(p.Advance(6150), 1);
    EXPECT_EQ(p.Advance(6250), 1);
}

TEST(Pacer, CounterSteppingBackTakesNoTicks) {
    app::Pacer p;
    p.Freq = 6000;
    p.Start(1000);
    EXPECT_EQ(p.Advance(1000), 1);
    EXPECT_EQ(p.Advance(500), 0);
    EXPECT_EQ(p.Advance(549), 0);
    EXPECT_EQ(p.Advance(550), 1) << "time counts again from where the counter went";
}

TEST(Pacer, WaitUntilTheNextTick) {
    struct waitCase {
        const char* Name;
        std::int64_t Freq;
        std::int64_t Acc;   // time gathered since the last tick, counter units x 60
        std::int64_t Want;  // milliseconds
    };
    constexpr waitCase cases[] = {
        {"just ticked: 16.67 ms rounds up", 1000000, 0, 17},
        {"one unit before the tick", 6000, 5940, 1},
        {"less than one unit before the tick", 6000, 5999, 1},
        {"half way", 6000, 3000, 9},
        {"due: no wait", 6000, 6000, 0},
    };
    for (const waitCase& c : cases) {
        SCOPED_TRACE(c.Name);
        app::Pacer p;
        p.Freq = c.Freq;
        p.Start(0);
        ASSERT_EQ(p.Advance(0), 1);
        p.acc = c.Acc;
        EXPECT_EQ(p.MillisToNext(), c.Want);
    }
}

// Input scripts for one key: d down, r a repeat, u up, f focus lost, and T a
// tick taking the input. Each tick's result is two characters: H or - for
// held, P or - for pressed.
struct latchCase {
    const char* Name;
    std::string_view Script;
    std::string_view Want;
};

constexpr latchCase latchCases[] = {
    {"held over ticks is pressed once", "dTTT", "HPH-H-"},
    {"tapped between two ticks still counts", "duT T", "-P--"},
    {"key repeat is no press", "dTrTrT", "HPH-H-"},
    {"released, then pressed again", "dTuTdT", "HP--HP"},
    {"two taps between ticks are one press", "duduTT", "-P--"},
    {"catch-up ticks of one frame: the first gets the press", "dTT", "HPH-"},
    {"focus lost: nothing stays held", "dTfT", "HP--"},
};

TEST(InputLatch, PressesReachOneTickEach) {
    for (const latchCase& c : latchCases) {
        SCOPED_TRACE(c.Name);
        app::InputLatch l;
        cabinet::Input in;
        std::string got;
        for (char op : c.Script) {
            switch (op) {
            case 'd': l.KeyDown(cabinet::Key::Z, false); break;
            case 'r': l.KeyDown(cabinet::Key::Z, true); break;
            case 'u': l.KeyUp(cabinet::Key::Z); break;
            case 'f': l.ReleaseAll(); break;
            case 'T':
                l.Take(in);
                got += in.held(cabinet::Key::Z) ? 'H' : '-';
                got += in.pressed(cabinet::Key::Z) ? 'P' : '-';
                // No other key may be touched.
                for (std::size_t k = 0; k < cabinet::KeyCount; k++) {
                    if (k == static_cast<std::size_t>(cabinet::Key::Z)) continue;
                    EXPECT_FALSE(in.Held[k] || in.Pressed[k]) << "key " << k;
                }
                break;
            default: break;
            }
        }
        // Tidy the wanted string's spaces away: they only group ticks for reading.
        std::string want;
        for (char ch : c.Want)
            if (ch != ' ') want += ch;
        EXPECT_EQ(got, want);
    }
}

TEST(InputLatch, ClicksAndTouchesReachOneTick) {
    app::InputLatch l;
    cabinet::Input in;
    l.MouseMove(10.5, 20.25);
    l.MouseDown();
    for (int i = 0; i < 12; i++) l.Touch(i, 100 + i);
    l.Take(in);
    EXPECT_TRUE(in.Click);
    EXPECT_EQ(in.Mouse.X, 10.5);
    EXPECT_EQ(in.Mouse.Y, 20.25);
    ASSERT_EQ(in.NumTouches, in.Touches.size()) << "touches beyond the snapshot's room are dropped";
    for (std::size_t i = 0; i < in.NumTouches; i++) {
        EXPECT_EQ(in.Touches[i].X, static_cast<double>(i)) << "in the order they began";
        EXPECT_EQ(in.Touches[i].Y, 100.0 + static_cast<double>(i));
    }

    l.Take(in);
    EXPECT_FALSE(in.Click);
    EXPECT_EQ(in.NumTouches, 0u);
    EXPECT_EQ(in.Mouse.X, 10.5) << "the pointer stays where it was";
}

TEST(InputLatch, GamepadPressesReachTheNextTickOnly) {
    // A pad button tapped between two ticks: its level is read when the tick
    // runs and finds it up again, so the press must come from the latch.
    app::InputLatch l;
    cabinet::Input in;
    l.PadDown(1, cabinet::Pad::A);
    l.PadDown(7, cabinet::Pad::Guide);
    l.PadDown(8, cabinet::Pad::A);  // beyond the snapshot's pads: dropped
    in.Pads[1].Buttons[static_cast<std::size_t>(cabinet::Pad::B)] = true;  // a level the shell read
    l.Take(in);
    EXPECT_TRUE(in.Pads[1].pressed(cabinet::Pad::A));
    EXPECT_TRUE(in.Pads[1].on(cabinet::Pad::A));
    EXPECT_FALSE(in.Pads[1].held(cabinet::Pad::A));
    EXPECT_TRUE(in.Pads[1].held(cabinet::Pad::B)) << "the levels are the shell's, not the latch's";
    EXPECT_TRUE(in.Pads[7].pressed(cabinet::Pad::Guide));
    EXPECT_FALSE(in.Pads[0].pressed(cabinet::Pad::A));
    l.Take(in);
    EXPECT_FALSE(in.Pads[1].pressed(cabinet::Pad::A)) << "one tick only";
    EXPECT_FALSE(in.Pads[7].pressed(cabinet::Pad::Guide));
}

// A shell without a window: the counter runs at 6000 units a second (100 a
// tick) and moves only when the loop dozes or a scripted step moves it; each
// call for events takes the next step of the script.
class fakeShell final : public app::Shell {
public:
    using step = std::function<void(fakeShell&)>;
    std::vector<step> Steps;
    std::int64_t Now = 0;
    std::int64_t W = 640, H = 480;
    bool Opened = true, Closed = false;
    std::string AwaitError, PresentError;
    int Presents = 0;
    std::vector<std::int64_t> Dozes;

    cabinet::Outcome Open(const app::WindowSpec&) override { return {}; }
    bool FullScreen() const override { return false; }
    cabinet::Outcome SetFullScreen(bool) override { return {}; }
    void SetCursorVisible(bool) override {}
    app::InputLatch& Latch() { return latch; }
    void NeedPicture() { dirty = true; }

private:
    bool opened() const override { return Opened; }
    bool poll() override {
        next();
        return !Closed;
    }
    app::Waited await() override {
        if (!AwaitError.empty()) return {false, AwaitError};
        next();
        return {Closed, ""};
    }
    void doze(std::int64_t ms) override {
        Dozes.push_back(ms);
        Now += ms * 6;
    }
    std::int64_t counter() const override { return Now; }
    std::int64_t counterRate() const override { return 6000; }
    void readPads(cabinet::Input& in) override { in.NumPads = 0; }
    app::OutputSize outputSize() override { return {W, H, ""}; }
    cabinet::Outcome present(const cabinet::Picture&) override {
        Presents++;
        return {PresentError};
    }
    void next() {
        if (taken < Steps.size()) Steps[taken++](*this);
    }
    std::size_t taken = 0;
};

// Records what each tick saw of the Z key (as the latch tests do: H or -
// for held, P or - for pressed) and quits after Ticks updates or on Escape.
class recordingScene final : public app::Scene {
public:
    std::size_t Ticks = 3;
    std::string Seen;
    int Draws = 0, Drawns = 0;
    video::Image Canvas;

    cabinet::Status Update(const cabinet::Input& in, cabinet::Window&) override {
        Seen += in.held(cabinet::Key::Z) ? 'H' : '-';
        Seen += in.pressed(cabinet::Key::Z) ? 'P' : '-';
        const bool done = in.pressed(cabinet::Key::Escape) || Seen.size() / 2 >= Ticks;
        return done ? cabinet::Status::Quit : cabinet::Status::Continue;
    }
    cabinet::Picture Draw(std::int64_t W, std::int64_t H) override {
        Draws++;
        return cabinet::Fit(Canvas, W, H);
    }
    void Drawn(const app::DrawTimes& t) override {
        Drawns++;
        Shown.push_back(t.SinceTick);
    }
    void InputAge(std::int64_t us) override { Ages.push_back(us); }
    std::vector<std::int64_t> Ages, Shown;  // microseconds
};

recordingScene smallScene(std::size_t ticks) {
    recordingScene a;
    a.Ticks = ticks;
    a.Canvas = video::NewImage(8, 8);
    return a;
}

TEST(ShellLoop, TicksTakeTheLatchedInputAndDrawAfterThem) {
    fakeShell s;
    s.Steps = {
        // A tap before the first tick still counts, in that tick only.
        [](fakeShell& f) {
            f.Latch().KeyDown(cabinet::Key::Z, false);
            f.Latch().KeyUp(cabinet::Key::Z);
        },
        [](fakeShell&) {},  // nothing due yet: the loop dozes
        [](fakeShell&) {},  // a tick without the key
        // Held over a stall of three ticks: the first of the catch-up gets the press.
        [](fakeShell& f) {
            f.Latch().KeyDown(cabinet::Key::Z, false);
            f.Now += 300;
        },
    };
    recordingScene a = smallScene(5);
    const app::RunResult r = s.Run(a, app::Pace::Ticks);
    EXPECT_TRUE(r.Ok()) << r.Error;
    EXPECT_EQ(a.Seen, "-P--HPH-H-");
    // A picture after each round of ticks but the last, which quit.
    EXPECT_EQ(s.Presents, 2);
    EXPECT_EQ(a.Drawns, 2);
    // Between them the loop slept until the next tick was due, never 0 ms.
    ASSERT_FALSE(s.Dozes.empty());
    EXPECT_EQ(s.Dozes.front(), 9);  // half a tick of phase: 50 units, 8.3 ms
    EXPECT_GE(*std::min_element(s.Dozes.begin(), s.Dozes.end()), 1);
}

// The host's part of the latency: how long the oldest change of input
// waited for the tick that took it, and how long from a tick's start to the
// end of its picture's present (the fake counter runs at 6000 a second).
TEST(ShellLoop, InputAgeAndTheTimeToThePicture) {
    fakeShell s;
    s.Steps = {
        [](fakeShell&) {},  // the first tick, at once: no input
        [](fakeShell& f) {  // a key arrives 3 ms before the next tick is due (at 50 units)
            f.Now += 32;
            f.Latch().KeyDown(cabinet::Key::Z, false);
        },
        [](fakeShell& f) { f.Latch().KeyUp(cabinet::Key::Z); },  // a later change: the age is the oldest's
        [](fakeShell& f) { f.Latch().KeyDown(cabinet::Key::Z, true); },  // a repeat is no change
    };
    recordingScene a = smallScene(3);
    const app::RunResult r = s.Run(a, app::Pace::Ticks);
    EXPECT_TRUE(r.Ok()) << r.Error;
    ASSERT_EQ(a.Ages.size(), 3u);
    EXPECT_EQ(a.Ages[0], -1);
    EXPECT_EQ(a.Ages[1], 3000) << "seen at 32 units, ticked at 50";
    EXPECT_EQ(a.Ages[2], -1);
    for (const std::int64_t shown : a.Shown) EXPECT_EQ(shown, 0) << "the fake clock stands while drawing";
}

TEST(ShellLoop, EventsPaceDrawsOnlyWhenThePictureIsNeeded) {
    fakeShell s;
    s.Steps = {
        [](fakeShell&) {},
        [](fakeShell& f) { f.NeedPicture(); },
        [](fakeShell& f) { f.Latch().KeyDown(cabinet::Key::Escape, false); },
    };
    recordingScene a = smallScene(100);
    const app::RunResult r = s.Run(a, app::Pace::Events);
    EXPECT_TRUE(r.Ok()) << r.Error;
    EXPECT_EQ(a.Seen.size(), 6u) << "one update per wake-up";
    EXPECT_EQ(s.Presents, 2) << "the first picture, and the one asked for";
    EXPECT_TRUE(s.Dozes.empty());
}

TEST(ShellLoop, HowARunEnds) {
    struct testCase {
        const char* Name;
        app::Pace Pace;
        std::function<void(fakeShell&)> Set;
        std::string Error;
        int Presents;
        std::size_t Updates;
    };
    const testCase cases[] = {
        {"never opened", app::Pace::Ticks, [](fakeShell& f) { f.Opened = false; }, "the window is not open", 0, 0},
        {"closed before a tick", app::Pace::Ticks,
         [](fakeShell& f) { f.Steps = {[](fakeShell& g) { g.Closed = true; }}; }, "", 0, 0},
        {"closed while waiting for input", app::Pace::Events,
         [](fakeShell& f) { f.Steps = {[](fakeShell& g) { g.Closed = true; }}; }, "", 1, 0},
        {"waiting fails", app::Pace::Events, [](fakeShell& f) { f.AwaitError = "events: gone"; }, "events: gone", 1, 0},
        {"presenting fails", app::Pace::Ticks, [](fakeShell& f) { f.PresentError = "present: lost"; },
         "present: lost", 1, 1},
        {"minimised: nothing drawn", app::Pace::Ticks, [](fakeShell& f) { f.W = 0; }, "", 0, 3},
    };
    for (const testCase& c : cases) {
        SCOPED_TRACE(c.Name);
        fakeShell s;
        c.Set(s);
        recordingScene a = smallScene(3);
        const app::RunResult r = s.Run(a, c.Pace);
        EXPECT_EQ(r.Error, c.Error);
        EXPECT_EQ(s.Presents, c.Presents);
        EXPECT_EQ(a.Seen.size() / 2, c.Updates);
    }
}

TEST(ShellLoop, ACanvasSmallerThanItsSizeIsRefused) {
    fakeShell s;
    recordingScene a = smallScene(3);
    a.Canvas.Pix.resize(10);
    const app::RunResult r = s.Run(a, app::Pace::Ticks);
    EXPECT_EQ(r.Error, "canvas smaller than its size");
    EXPECT_EQ(s.Presents, 0);
}

}  // namespace
