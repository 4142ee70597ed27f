#pragma once
// The device-independent half of the run loop: turning real time into
// 60 Hz ticks, turning input events that arrive between ticks into one
// snapshot per tick, and the loop itself, which each platform's shell drives
// with its own events, clock and presenting. Kept apart from the platforms
// so that all of it can be tested with made-up clocks and events.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>

#include "cabinet/controls.h"
#include "cabinet/outcome.h"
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
    // Keeps the clock at now with nothing due: the next tick half a tick
    // later. For taking over from another pacing without a burst or a gap.
    void Hold(std::int64_t now);
};

// How the ticks follow time in a window.
enum class Pacing {
    // One tick per refresh where presents wait for the display's refresh and
    // it runs within 2 % of 60 Hz; the clock otherwise.
    Auto,
    // One tick per refresh wherever presents wait for one, at any rate: the
    // game then runs at the display's pace.
    Refresh,
    // 60 ticks a second of real time, whatever the display.
    Clock,
};

// Where a display's refreshes fall, learnt from the times at which presents
// that wait for one come back. Each return is placed on the grid of
// refreshes, which says how many refreshes passed since the previous present
// whatever the jitter of waking up; the grid itself is the straight line
// through the returns placed so far, so that the jitter averages out of the
// period as the span grows. Presents that come back twice within one
// refresh do not wait for it: when that is most of the recent ones, the
// grid has failed; so has it when the returns keep wandering off any grid
// (a throttle that sleeps a while after each present, not a display).
class RefreshGrid {
public:
    // A display stated to refresh every period counter units.
    void Start(double period);
    // Anchors again at the next present (after a minimised spell, say),
    // keeping the period learnt so far.
    void Restart() { anchored = false; }

    struct Placed {
        bool Fits = false;       // the present came back on a refresh after the previous one
        std::int64_t Steps = 0;  // refreshes since the previous present, when it fits
    };
    Placed Place(std::int64_t now);
    [[nodiscard]] bool Failed() const;
    // Counter units per refresh.
    [[nodiscard]] double Period() const { return period; }
    // Refreshes the period is measured over.
    [[nodiscard]] std::int64_t Span() const { return span; }

private:
    void anchor(std::int64_t now);

    double period = 0;
    std::int64_t t0 = 0;       // counter value of the anchoring present
    std::int64_t k = 0;        // refreshes from the anchor to the last present placed
    std::int64_t span = 0;     // refreshes behind the period
    bool anchored = false;
    // The line through the returns since the anchor: their number, the means
    // of refresh and time, and the co-moments.
    double n = 0, meanK = 0, meanT = 0, cKT = 0, cKK = 0;
    double offset = 0;         // where refresh 0 falls after the anchor, counter units
    int late = 0;              // presents in a row that came back far from a refresh
    std::uint16_t missed = 0;  // the last 16 placements, a 1 for each that came back too soon
    int placed = 0;
    std::int64_t places = 0;   // placements since Start
    std::array<std::int64_t, 3> drifted{};  // places at the last three anchorings after drifting off
    bool wanders = false;
};

// Decides for each turn of the loop how many ticks to run: by the refresh
// grid where presents wait for the display (one tick per refresh near 60 Hz,
// an even pattern at other rates), by the clock otherwise.
class Cadence {
public:
    // statedHz: the display's refresh as the system states it when presents
    // wait for it, 0 when they do not or it is unknown.
    void Start(Pacing asked, double statedHz, std::int64_t freq, std::int64_t now);
    // Ticks to run in the turn starting at now.
    [[nodiscard]] std::int64_t Due(std::int64_t now);
    // Whether this turn presents even without a tick: on the grid it is the
    // present's wait for the refresh that paces the loop (presents that do
    // not wait soon fail the grid); not while nothing is shown.
    [[nodiscard]] bool PaintsAnyway() const { return grid && lastShown; }
    // The turn's picture came back from its present at now; shown false when
    // nothing was presented (a minimised window).
    void Presented(std::int64_t now, bool shown);
    // Whole milliseconds to sleep when no tick is due.
    [[nodiscard]] std::int64_t MillisToNext() const { return clock.MillisToNext(); }
    // What pacing is in force, in words, and a count that moves when it
    // changes.
    [[nodiscard]] const char* Said() const { return said; }
    [[nodiscard]] std::uint64_t Changes() const { return changes; }

private:
    void say(const char* how, double hz);
    double hz() const;
    bool perRefresh() const;
    double ticksPerRefresh() const;

    Pacing asked = Pacing::Auto;
    double stated = 0;         // the display's rate as the system states it
    std::int64_t freq = 1000;
    Pacer clock;
    RefreshGrid refresh;
    bool grid = false;         // presents wait for the refresh and pace the loop
    bool wasPerRefresh = false;
    bool settled = false;      // the refresh rate measured over a second was told
    std::int64_t due = 1;      // ticks for the next turn, when placed on the grid
    bool placedLast = false;   // the last present was placed on the grid
    bool lastShown = false;    // the last paint reached the window
    double phase = 0;          // the even pattern: ticks owed, a fraction of one
    char said[96] = "";
    std::uint64_t changes = 0;
};

// A trigger's travel, from 0 to 1, that counts as pressed: past half way.
// The standard layout has the triggers as buttons.
inline constexpr double TriggerPressed = 0.5;
[[nodiscard]] constexpr bool TriggerDown(double travel) { return travel > TriggerPressed; }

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
    // A button of the pad-th gamepad (in the order the shell reports them)
    // went down. Its level is read when the tick runs; this keeps a tap that
    // is over by then.
    void PadDown(std::size_t pad, cabinet::Pad b);
    // A look at the pad-th gamepad's buttons, for a shell whose pads send no
    // events (it looks whenever the loop turns): each button down now that
    // was up at the shell's previous look went down.
    void PadSeen(std::size_t pad, const std::array<bool, cabinet::PadButtons>& before,
                 const std::array<bool, cabinet::PadButtons>& now);

    // Writes the keys, the pointer, the touches and the gamepads' presses of
    // this tick into in and clears the latched presses, clicks and touches.
    // The gamepads' levels are not touched: they are read when the tick runs.
    void Take(cabinet::Input& in);
    // Changes of input seen so far (keys and buttons down or up, clicks,
    // touches; not pointer moves or key repeats): a shell compares it
    // before and after reading events to see when new input arrived.
    std::uint64_t Changes() const { return changes; }

private:
    std::uint64_t changes = 0;
    std::array<bool, cabinet::KeyCount> held{};
    std::array<bool, cabinet::KeyCount> pressed{};
    cabinet::Point mouse;
    bool click = false;
    std::array<cabinet::Point, 10> touches{};
    std::size_t numTouches = 0;
    std::array<std::array<bool, cabinet::PadButtons>, std::tuple_size_v<decltype(cabinet::Input::Pads)>> padPressed{};
};

// What one picture cost, in microseconds: composing it, presenting it, and
// from the start of the tick it shows to the end of its present (-1 when
// no tick ran yet).
struct DrawTimes {
    std::int64_t Draw = 0, Present = 0, SinceTick = -1;
};

// What the loop runs and shows: the cabinet, or the ROM-problem screen.
class Scene {
public:
    // One tick; Status::Quit ends the run.
    virtual cabinet::Status Update(const cabinet::Input& in, cabinet::Window& win) = 0;
    // The picture for a logical screen of W x H pixels (one per device pixel).
    virtual cabinet::Picture Draw(std::int64_t W, std::int64_t H) = 0;
    // The last Draw took drawUs microseconds, and showing its picture in
    // the window presentUs.
    virtual void Drawn(const DrawTimes& t) { (void)t; }
    // The pacing in force changed (and at the start): what it is now, in words.
    virtual void Paced(const char* how) { (void)how; }
    // Before a tick that takes new input: how long ago, in microseconds, the
    // oldest change of it arrived (-1: none arrived since the last tick).
    virtual void InputAge(std::int64_t us) { (void)us; }

protected:
    ~Scene() = default;
};

struct WindowSpec {
    std::string Title;  // UTF-8
    int W = 0, H = 0;   // in window points (at 100 % scale); the device may have more pixels
    bool Resizable = false;
};

// How the loop runs a scene: Ticks updates and draws it 60 times a second;
// Events updates it only when input arrives and draws it only when the
// window needs a picture, sleeping otherwise (for screens that change only
// on input).
enum class Pace { Ticks, Events };

// How a run ended: Ok for a regular end (the app quit or the window was
// closed), otherwise what failed.
using RunResult = cabinet::Outcome;

// What waiting for events found: the window closed, or an error.
struct [[nodiscard]] Waited {
    bool Closed = false;
    std::string Error;
    bool Ok() const { return Error.empty(); }
};

// The picture's size in device pixels, 0 by 0 when there is nothing to show
// (a minimised window).
struct [[nodiscard]] OutputSize {
    std::int64_t W = 0, H = 0;
    std::string Error;
    bool Ok() const { return Error.empty(); }
};

// One window that runs a scene. The loop is here; each platform's shell
// supplies the window, its events, the clock, the gamepads and the way a
// picture reaches the screen.
class Shell : public cabinet::Window {
public:
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // Opens the window with a way to present pictures.
    virtual cabinet::Outcome Open(const WindowSpec& spec) = 0;
    // Runs scene until it quits or the window closes.
    RunResult Run(Scene& scene, Pace how);
    // How ticks follow time in the runs to come.
    void SetPacing(Pacing p) { pacing = p; }

protected:
    Shell() = default;
    ~Shell() = default;

    // Whether Open succeeded.
    [[nodiscard]] virtual bool opened() const = 0;
    // Handles every event waiting, without blocking; false: the window was closed.
    [[nodiscard]] virtual bool poll() = 0;
    // Waits for an event, then handles every one waiting.
    virtual Waited await() = 0;
    // Sleeps for about ms milliseconds, waking early for input.
    virtual void doze(std::int64_t ms) = 0;
    // The performance counter, and its units per second.
    [[nodiscard]] virtual std::int64_t counter() const = 0;
    [[nodiscard]] virtual std::int64_t counterRate() const = 0;
    // The display's refresh rate in Hz when a present waits for the next
    // refresh, 0 when presents do not wait or the rate is unknown. The loop
    // checks that they really wait before it trusts this.
    [[nodiscard]] virtual double refreshHz() { return 0; }
    // Called once before the ticks start (a finer system timer, say).
    virtual void ticking() {}
    // The gamepads, read as levels when a tick runs; their presses come from
    // the latch.
    virtual void readPads(cabinet::Input& in) = 0;
    // Called between ticks as often as the loop turns: a shell whose
    // gamepads have no events looks at them here and tells the latch of
    // buttons that went down, so that a tap between two ticks is not lost.
    virtual void samplePads() {}
    // The picture's size in device pixels.
    virtual OutputSize outputSize() = 0;
    // Shows the picture, black around it.
    virtual cabinet::Outcome present(const cabinet::Picture& p) = 0;

    InputLatch latch;
    Pace mode = Pace::Ticks;
    bool dirty = true;  // the window needs a picture even without a tick

private:
    // Draws and presents; shown says whether a picture reached the window.
    cabinet::Outcome paint(Scene& scene, bool& shown);
    Pacing pacing = Pacing::Auto;
    std::int64_t micros(std::int64_t counts) const;
    std::int64_t tickStart = -1;  // counter() when the last tick started

    cabinet::Input in;
};

}  // namespace app
