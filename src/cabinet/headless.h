#pragma once
// The cabinet without any device: a window that only records what it was
// asked, and scripted input. Used by the tests and the headless runner.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cabinet/bindings.h"
#include "cabinet/outcome.h"
#include "cabinet/platform.h"
#include "cabinet/view.h"

namespace cabinet {

class HeadlessWindow final : public Window {
public:
    bool Full = false;
    bool CursorVisible = true;
    bool FullScreen() const override { return Full; }
    Outcome SetFullScreen(bool on) override {
        Full = on;
        return {};
    }
    void SetCursorVisible(bool v) override { CursorVisible = v; }
};

// One line of an input script. Besides input, a script can fix how the run
// starts and replace the run with a saved state (recordings do both).
struct ScriptEvent {
    enum Kind : std::uint8_t {
        KeyDown, KeyUp, PadDown, PadUp, Axis, Mouse, Click, Touch,
        DSW0,    // the switch byte, in Code
        View,    // Code: the View
        Plus,    // Code 1 panels on, 0 off
        State,   // a state file, Path, taken before the tick runs
        Screen,  // the logical screen the picture is drawn on: X by Y pixels
        Bind,    // the control numbered Code takes the keys and buttons of Bound
    };
    std::int64_t Tick = 0;
    Kind What = KeyDown;
    std::uint8_t Code = 0;  // Key (its usage code), Pad, axis 0 (X) / 1 (Y), or a setting's value
    double X = 0, Y = 0;    // axis value in X; positions; the screen's size
    std::string Path;       // State: the file, relative to the script's folder
    Binding Bound;          // Bind: the control's keys and buttons
    bool input() const { return What <= Touch; }
};

struct [[nodiscard]] ScriptResult {
    std::vector<ScriptEvent> Events;  // in tick order, file order within a tick
    std::string Error;                // "line N: ..." when the script is malformed
    bool Recording = false;           // it starts with a recording's header line
    std::int64_t End = -1;            // the tick of its end line; -1 without one
    bool Ok() const { return Error.empty(); }
    // The ticks the script covers: through its end line, else its last line.
    std::int64_t Length() const;
    // For a recording without its end line (the program writing it stopped
    // before closing it): "recording ends without its end line (cut off at
    // tick N)"; empty otherwise.
    std::string CutOff() const;
};

// Parses lines "TICK key NAME down|up", "TICK pad NAME down|up",
// "TICK axis X|Y VALUE", "TICK mouse X Y", "TICK click", "TICK touch X Y",
// and the lines of recordings: "TICK dsw BYTE", "TICK view landscape|classic",
// "TICK plus on|off", "TICK state FILE", "TICK screen W H",
// "TICK bind CONTROL keys [KEY...] pads [BUTTON...]", "TICK end". "#"
// starts a comment; "# quelbar ... recording" on the first line marks a
// recording. Keys and pad buttons by their names in controls.h (KeyNames,
// PadNames).
ScriptResult ParseScript(std::string_view text);

class Cabinet;
struct Options;

// Loads a save state from a file into c; fails with the reason when the file
// cannot be read or the state is refused (c is then as it was).
Outcome LoadStateFile(Cabinet& c, const std::filesystem::path& path);

// Turns a script into one Input per tick, with the shell's press rules: a
// key that went down since the previous tick is pressed in this tick even
// if it came up again before it.
class ScriptPlayer {
public:
    explicit ScriptPlayer(std::vector<ScriptEvent> events);
    // The input of tick t; ticks must be asked in increasing order.
    const Input& At(std::int64_t t);

private:
    std::vector<ScriptEvent> events;
    std::size_t next = 0;
    bool padSeen = false;
    Input in;
};

// A script played into a cabinet, tick by tick: before each tick its lines
// that are not input (switches, view, panels, a state file) are taken, then
// the tick runs with the script's input. The one way the headless runner,
// the golden corpus, the tests and the program's --play run a script.
class ScriptRun {
public:
    // base: where the script's state files are (its folder).
    ScriptRun(std::vector<ScriptEvent> events, std::filesystem::path base, std::int64_t end = -1);

    // Takes the lines of tick t (and any earlier ones not taken yet) that are
    // not input; ticks in increasing order. Fails, naming the file, when a
    // state could not be used; the lines after it are then not taken.
    Outcome Before(Cabinet& c, std::int64_t t);
    // The script's input for tick t (after Before).
    const Input& At(std::int64_t t) { return player.At(t); }
    // Before, then the tick.
    struct [[nodiscard]] Ticked {
        Status Run = Status::Continue;
        Outcome Lines;  // a line that failed: the tick did not run
    };
    Ticked Tick(Cabinet& c, Window& win, std::int64_t t);

    // The script's length: its last tick + 1, 0 for an empty one.
    std::int64_t Length() const { return length; }
    // The logical screen the script's pointer positions are on: the last
    // screen line taken, or the program's window size at start; and whether
    // the script gave one (then the picture is drawn on it every tick, so
    // that the pointer maps as it did).
    std::int64_t ScreenW = 1278, ScreenH = 720;
    bool ScreenGiven = false;

private:
    std::vector<ScriptEvent> lines;  // the events that are not input, in tick order
    std::size_t next = 0;
    std::filesystem::path base;
    std::int64_t length = 0;
    ScriptPlayer player;
};

// The game's reaction time to a key, in frames: from a save state, two
// cabinets built from opt run on side by side with no input, until tick at,
// where one of them gets the key held down and the other nothing; the
// answer is the first tick, counted from at, whose picture differs between
// the two (0: the picture of the very tick the key went down), in the
// classic view, which shows the game's picture alone. Frames is -1
// when nothing differs within limit ticks.
struct [[nodiscard]] LatencyResult {
    std::int64_t Frames = -1;
    std::string Error;
    bool Ok() const { return Error.empty(); }
};
LatencyResult MeasureLatency(const Options& opt, std::span<const std::uint8_t> state, Key key, std::int64_t at,
                             std::int64_t limit = 60);

}  // namespace cabinet
