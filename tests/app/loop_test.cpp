#include "app/loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/sound_path.h"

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

// A display refreshing at Hz by the counter's clock (nanoseconds), whose
// presents wait for the next refresh and come back a little late, by up to
// 1.5 ms; a sound device pulling on a clock of its own; and a tick's work
// taking 2 ms. Stated is the rate the system states, rounded as systems do.
class displayShell final : public app::Shell {
public:
    displayShell(double hz, double stated, testsound::SoundPath& sound) : Hz(hz), Stated(stated), Sound(sound) {}
    double Hz, Stated;
    // How a present comes back: at the next refresh; at once; or a
    // refresh after the previous one came back (a throttle, no grid).
    enum class Returns { AtRefresh, AtOnce, Throttled } Back = Returns::AtRefresh;
    std::int64_t Now = 0;
    testsound::SoundPath& Sound;
    std::int64_t Ticks = 0;            // ticks run so far
    std::vector<std::int64_t> Shown;   // the ticks run when each present came back
    std::vector<std::int64_t> ShownAt; // and when, in nanoseconds

    cabinet::Outcome Open(const app::WindowSpec&) override { return {}; }
    bool FullScreen() const override { return false; }
    cabinet::Outcome SetFullScreen(bool) override { return {}; }
    void SetCursorVisible(bool) override {}

private:
    bool opened() const override { return true; }
    bool poll() override {
        Sound.DeviceUntil(static_cast<double>(Now) / 1e9);
        return true;
    }
    app::Waited await() override { return {}; }
    void doze(std::int64_t ms) override { Now += ms * 1000000; }
    std::int64_t counter() const override { return Now; }
    std::int64_t counterRate() const override { return 1000000000; }
    double refreshHz() override { return Stated; }
    void readPads(cabinet::Input& in) override { in.NumPads = 0; }
    app::OutputSize outputSize() override { return {64, 64, ""}; }
    cabinet::Outcome present(const cabinet::Picture&) override {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        const auto late = static_cast<std::int64_t>((seed >> 33) % 1500000);
        switch (Back) {
            case Returns::AtRefresh:
                Now = static_cast<std::int64_t>((std::floor(static_cast<double>(Now) * Hz / 1e9) + 1) * 1e9 / Hz) + late;
                break;
            case Returns::AtOnce:
                Now += 100000;
                break;
            case Returns::Throttled:
                Now = std::max(Now, lastBack + static_cast<std::int64_t>(1e9 / Hz)) + late;
                lastBack = Now;
                break;
        }
        Shown.push_back(Ticks);
        ShownAt.push_back(Now);
        return {};
    }
    std::uint64_t seed = 1;
    std::int64_t lastBack = 0;
};

// Ticks until a number of seconds have passed on the shell's clock, each
// rendering a frame of sound.
class ticker final : public app::Scene {
public:
    ticker(displayShell& s, double seconds) : shell(s), end(static_cast<std::int64_t>(seconds * 1e9)) {}
    cabinet::Status Update(const cabinet::Input&, cabinet::Window&) override {
        shell.Now += 2000000;
        shell.Ticks++;
        (void)shell.Sound.Frame();
        return shell.Now >= end ? cabinet::Status::Quit : cabinet::Status::Continue;
    }
    cabinet::Picture Draw(std::int64_t W, std::int64_t H) override { return cabinet::Fit(canvas, W, H); }
    void Paced(const char* how) override { Said.emplace_back(how); }
    std::vector<std::string> Said;

    // The last thing said, with the display's rate cut off: rates are
    // measured, and so come with the jitter of the presents' returns.
    std::string Last(double& hz) const {
        hz = 0;
        if (Said.empty()) return "";
        const std::string& s = Said.back();
        const std::size_t at = s.find(", display ");
        if (at == std::string::npos) return s;
        hz = std::stod(s.substr(at + 10));
        return s.substr(0, at);
    }

private:
    displayShell& shell;
    std::int64_t end;
    video::Image canvas = video::NewImage(8, 8);
};

// Near 60 Hz the loop ticks once per refresh: after the first second no tick
// is shown twice and none is left out, for ten minutes, while the sound's
// rate control takes up both the display's and the device's difference from
// the nominal pace: the ring neither runs dry nor discards.
TEST(Pacing, OneTickPerRefreshNearSixtyHertz) {
    struct refreshCase {
        const char* Name;
        double Hz, Stated, DeviceSpeed;
    };
    constexpr refreshCase cases[] = {
        {"59.94 Hz stated as 60, device 0.5 % fast", 59.94, 60, 1.005},
        {"60 Hz, device 0.5 % slow", 60, 60, 0.995},
        {"60.5 Hz stated as 61, device 0.5 % slow", 60.5, 61, 0.995},
        {"60.5 Hz stated as 60, device 0.5 % fast", 60.5, 60, 1.005},
    };
    for (const refreshCase& c : cases) {
        SCOPED_TRACE(c.Name);
        testsound::SoundPath sound(c.DeviceSpeed, 1024);
        displayShell s(c.Hz, c.Stated, sound);
        ticker scene(s, 600);
        bool started = false;
        const app::RunResult r = s.Run(scene, app::Pace::Ticks);
        ASSERT_TRUE(r.Ok()) << r.Error;
        std::int64_t repeated = 0, skipped = 0;
        for (std::size_t i = 1; i < s.Shown.size(); i++) {
            if (s.ShownAt[i] < 1000000000) continue;
            if (!started) {
                started = true;
                (void)sound.Ring.TakeLosses();
            }
            repeated += s.Shown[i] == s.Shown[i - 1];
            skipped += s.Shown[i] > s.Shown[i - 1] + 1;
        }
        EXPECT_EQ(repeated, 0);
        EXPECT_EQ(skipped, 0);
        EXPECT_NEAR(static_cast<double>(s.Ticks), 600 * c.Hz, 2) << "the game runs at the display's pace";
        const cabinet::Ring::Losses lost = sound.Ring.TakeLosses();
        EXPECT_EQ(lost.Silence, 0);
        EXPECT_EQ(lost.Trimmed, 0);
        EXPECT_LT(std::abs(sound.Control.Correction), sound.Control.Bound) << "steered, not pinned at the bound";
        double hz = 0;
        EXPECT_EQ(scene.Last(hz), "one tick per refresh");
        EXPECT_NEAR(hz, c.Hz, 0.01) << "the rate measured";
    }
}

// At a refresh that is a multiple of 60 Hz or none, the ticks follow 60 a
// second of the display's time and each is shown for the same number of
// refreshes, or as near the same as the rates allow, in an even pattern:
// 2 at 120 Hz; 2 or 3 at 144 Hz, five ticks on twelve refreshes; 1 or 2 at
// 75 Hz, four on five.
TEST(Pacing, AnEvenPatternAtOtherRates) {
    struct patternCase {
        const char* Name;
        double Hz;
        std::int64_t Ticks, Refreshes;  // so many ticks on so many refreshes, in every stretch
    };
    constexpr patternCase cases[] = {
        {"120 Hz", 120, 1, 2},
        {"144 Hz", 144, 5, 12},
        {"75 Hz", 75, 4, 5},
        {"50 Hz", 50, 6, 5},
    };
    for (const patternCase& c : cases) {
        SCOPED_TRACE(c.Name);
        testsound::SoundPath sound(1.0, 1024);
        displayShell s(c.Hz, c.Hz, sound);
        ticker scene(s, 60);
        const app::RunResult r = s.Run(scene, app::Pace::Ticks);
        ASSERT_TRUE(r.Ok()) << r.Error;
        // Every stretch of Refreshes presents after the first second shows
        // exactly Ticks new ticks.
        std::size_t first = 0;
        while (s.ShownAt[first] < 1000000000) first++;
        std::int64_t uneven = 0, stretches = 0;
        for (std::size_t i = first; i + static_cast<std::size_t>(c.Refreshes) < s.Shown.size(); i++) {
            stretches++;
            uneven += s.Shown[i + static_cast<std::size_t>(c.Refreshes)] - s.Shown[i] != c.Ticks;
        }
        EXPECT_GT(stretches, 1000);
        EXPECT_EQ(uneven, 0);
        EXPECT_NEAR(static_cast<double>(s.Ticks), 60 * 60, 2) << "60 ticks a second";
        double hz = 0;
        EXPECT_EQ(scene.Last(hz), "60 ticks a second in an even pattern");
        EXPECT_NEAR(hz, c.Hz, 0.01) << "the rate measured";
    }
}

// The cadence alone, on presents that come back exactly on the refreshes
// of a display of hz, one turn of the loop per present.
struct gridRun {
    static constexpr std::int64_t freq = 1000000000;
    explicit gridRun(double hz) : period(static_cast<double>(freq) / hz) { c.Start(app::Pacing::Auto, hz, freq, 0); }
    std::int64_t at(std::int64_t refresh) const { return std::llround(static_cast<double>(refresh) * period); }
    // The ticks of the turn that starts on refresh r, whose present comes
    // back on refresh back.
    std::int64_t turn(std::int64_t r, std::int64_t back) {
        const std::int64_t d = c.Due(at(r));
        c.Presented(at(back), true);
        return d;
    }
    double period;
    app::Cadence c;
};

// A display a little off 144 Hz still gets five ticks on every twelve
// refreshes: the pattern is the nearest ratio of small numbers, never the
// measured rate's endless fraction.
TEST(Pacing, NearlyAHundredAndFortyFourHertzIsFiveTicksOnTwelveRefreshes) {
    for (const double hz : {143.5, 144.0, 144.5}) {
        SCOPED_TRACE(hz);
        gridRun g(hz);
        std::vector<std::int64_t> ticks;
        for (std::int64_t r = 0; r < 3000; r++) ticks.push_back(g.turn(r, r + 1));
        std::int64_t uneven = 0;
        for (std::size_t i = 200; i + 12 <= ticks.size(); i++) {
            std::int64_t n = 0;
            for (std::size_t j = i; j < i + 12; j++) n += ticks[j];
            uneven += n != 5;
        }
        EXPECT_EQ(uneven, 0);
    }
}

// A present that comes back on the same refresh as the one before it did
// not wait for the display: it is too soon, and fits no refresh.
TEST(Pacing, APresentBackOnTheSameRefreshIsTooSoon) {
    constexpr double period = 1e9 / 60;
    app::RefreshGrid g;
    g.Start(period);
    EXPECT_TRUE(g.Place(0).Fits);
    const app::RefreshGrid::Placed next = g.Place(std::llround(period));
    EXPECT_TRUE(next.Fits);
    EXPECT_EQ(next.Steps, 1);
    EXPECT_FALSE(g.Place(std::llround(period * 1.1)).Fits);
    EXPECT_FALSE(g.Place(std::llround(period * 1.2)).Fits);
    const app::RefreshGrid::Placed later = g.Place(std::llround(period * 3));
    EXPECT_TRUE(later.Fits);
    EXPECT_EQ(later.Steps, 2);
    // Mostly too soon: these presents do not wait for the refresh.
    for (int i = 0; i < 16; i++) (void)g.Place(std::llround(period * 3.1));
    EXPECT_TRUE(g.Failed());
}

// A present that comes back many refreshes late (the window was stuck)
// runs no more ticks in the next turn than the clock would catch up.
TEST(Pacing, ALatePresentCatchesUpAFewTicksOnly) {
    gridRun g(60);
    for (std::int64_t r = 0; r < 10; r++) (void)g.turn(r, r + 1);
    EXPECT_EQ(g.turn(10, 40), 1);
    EXPECT_EQ(g.turn(40, 41), app::Pacer{}.MaxCatchUp);
    EXPECT_EQ(g.turn(41, 42), 1);
}

// Where presents do not wait for a refresh, or the player asks for the
// clock, the ticks follow real time; a display stated at 75 Hz with the
// refresh asked for runs the game at 75 ticks a second.
TEST(Pacing, TheClockWherePresentsDoNotWaitOrAsked) {
    struct clockCase {
        const char* Name;
        app::Pacing Asked;
        double Hz, Stated;
        displayShell::Returns Back;
        double TicksPerSecond;
        const char* Said;
    };
    constexpr clockCase cases[] = {
        {"presents that come back at once", app::Pacing::Auto, 60, 60, displayShell::Returns::AtOnce, 60,
         "60 ticks a second by the clock: presents do not keep to a refresh"},
        {"presents held back about a refresh after the last, not to a grid", app::Pacing::Auto, 60, 60, displayShell::Returns::Throttled, 60,
         "60 ticks a second by the clock: presents do not keep to a refresh"},
        {"no refresh stated", app::Pacing::Auto, 60, 0, displayShell::Returns::AtRefresh, 60,
         "60 ticks a second by the clock: no refresh to wait on"},
        {"the clock asked for", app::Pacing::Clock, 60, 60, displayShell::Returns::AtRefresh, 60, "60 ticks a second by the clock, as asked"},
        {"the refresh asked for at 75 Hz", app::Pacing::Refresh, 75, 75, displayShell::Returns::AtRefresh, 75,
         "one tick per refresh"},
    };
    for (const clockCase& c : cases) {
        SCOPED_TRACE(c.Name);
        testsound::SoundPath sound(1.0, 1024);
        displayShell s(c.Hz, c.Stated, sound);
        s.Back = c.Back;
        s.SetPacing(c.Asked);
        ticker scene(s, 20);
        const app::RunResult r = s.Run(scene, app::Pace::Ticks);
        ASSERT_TRUE(r.Ok()) << r.Error;
        EXPECT_NEAR(static_cast<double>(s.Ticks), 20 * c.TicksPerSecond, 3);
        double hz = 0;
        EXPECT_EQ(scene.Last(hz), c.Said);
    }
}

}  // namespace

namespace {

// The shells whose pads send no events look at them between ticks: a
// button down now and up at the last look is a press for the next tick,
// and a trigger is down past half its travel.
TEST(InputLatch, PadLooksLatchTheButtonsThatWentDown) {
    using cabinet::Pad;
    struct Case {
        const char* Name;
        std::initializer_list<Pad> Before, Now;
        double Trigger;  // the left trigger's travel now
        std::initializer_list<Pad> Pressed;
    };
    const Case cases[] = {
        {"down", {}, {Pad::A}, 0, {Pad::A}},
        {"held", {Pad::A}, {Pad::A}, 0, {}},
        {"released", {Pad::A}, {}, 0, {}},
        {"one held, one down", {Pad::A}, {Pad::A, Pad::Guide}, 0, {Pad::Guide}},
        {"trigger at half way", {}, {}, 0.5, {}},
        {"trigger just past half way", {}, {}, 0.51, {Pad::LT}},
        {"trigger held past half way", {Pad::LT}, {}, 0.9, {}},
    };
    const auto buttons = [](std::initializer_list<Pad> on) {
        std::array<bool, cabinet::PadButtons> b{};
        for (const Pad p : on) b[static_cast<std::size_t>(p)] = true;
        return b;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::array<bool, cabinet::PadButtons> now = buttons(c.Now);
        now[static_cast<std::size_t>(Pad::LT)] = now[static_cast<std::size_t>(Pad::LT)] || app::TriggerDown(c.Trigger);
        app::InputLatch l;
        l.PadSeen(2, buttons(c.Before), now);
        cabinet::Input in;
        l.Take(in);
        EXPECT_EQ(in.Pads[2].Pressed, buttons(c.Pressed));
        EXPECT_EQ(in.Pads[1].Pressed, buttons({})) << "only the pad looked at";
    }
}

}  // namespace
