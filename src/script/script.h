#pragma once
// The runner's script language: a run's input and settings as lines of
// text, tick by tick. Recordings are scripts too, so that the headless
// runner and the program's --play replay a session exactly. Above the
// cabinet: the cabinet plays what a script gives it without knowing there
// was one.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cabinet/bindings.h"
#include "cabinet/outcome.h"
#include "cabinet/platform.h"

namespace cabinet {
class Cabinet;
}

namespace script {

// One line of a script. Besides input, a script can fix how the run starts
// and replace the run with a saved state (recordings do both).
struct Event {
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
    cabinet::Binding Bound; // Bind: the control's keys and buttons
    bool Input() const { return What <= Touch; }
};

struct [[nodiscard]] Result {
    std::vector<Event> Events;  // in tick order, file order within a tick
    std::string Error;          // "line N: ..." when the script is malformed
    bool Recording = false;     // it starts with a recording's header line
    std::int64_t End = -1;      // the tick of its end line; -1 without one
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
Result Parse(std::string_view text);

// The most a script file may hold. A corpus script is a few kilobytes; a
// recording of hours of play is still far below this.
inline constexpr std::size_t MaxBytes = std::size_t{256} << 20;

// A script file, read whole and parsed: every script and recording any
// program or tool runs comes through here, with one limit. A file that
// cannot be read or is larger than MaxBytes gives Unreadable, the reason in
// words ("larger than 256 MiB"), and no events; a malformed one its
// Script.Error. Text is the file's text, for callers that read more from it
// (the golden corpus's header).
struct [[nodiscard]] FileResult {
    Result Script;
    std::string Text;
    std::string Unreadable;
    bool Ok() const { return Unreadable.empty() && Script.Ok(); }
};
FileResult Read(const std::filesystem::path& path);

// Loads a save state from a file into c; fails with the reason when the file
// cannot be read or the state is refused (c is then as it was).
cabinet::Outcome LoadStateFile(cabinet::Cabinet& c, const std::filesystem::path& path);

// Turns a script into one Input per tick, with the shell's press rules: a
// key that went down since the previous tick is pressed in this tick even
// if it came up again before it.
class Player {
public:
    explicit Player(std::vector<Event> events);
    // The input of tick t; ticks must be asked in increasing order.
    const cabinet::Input& At(std::int64_t t);

private:
    std::vector<Event> events;
    std::size_t next = 0;
    bool padSeen = false;
    cabinet::Input in;
};

// A script played into a cabinet, tick by tick: before each tick its lines
// that are not input (switches, view, panels, a state file) are taken, then
// the tick runs with the script's input. The one way the headless run, the
// tests and the program's --play play a script.
class Replay {
public:
    // base: where the script's state files are (its folder).
    Replay(std::vector<Event> events, std::filesystem::path base, std::int64_t end = -1);

    // Takes the lines of tick t (and any earlier ones not taken yet) that are
    // not input; ticks in increasing order. Fails, naming the file, when a
    // state could not be used; the lines after it are then not taken.
    cabinet::Outcome Before(cabinet::Cabinet& c, std::int64_t t);
    // The script's input for tick t (after Before).
    const cabinet::Input& At(std::int64_t t) { return player.At(t); }
    // Before, then the tick.
    struct [[nodiscard]] Ticked {
        cabinet::Status Run = cabinet::Status::Continue;
        cabinet::Outcome Lines;  // a line that failed: the tick did not run
    };
    Ticked Tick(cabinet::Cabinet& c, cabinet::Window& win, std::int64_t t);

    // The script's length: its last tick + 1, 0 for an empty one.
    std::int64_t Length() const { return length; }
    // The logical screen the script's pointer positions are on: the last
    // screen line taken, or the program's window size at start; and whether
    // the script gave one (then the picture is drawn on it every tick, so
    // that the pointer maps as it did).
    std::int64_t ScreenW = cabinet::StartScreen.W, ScreenH = cabinet::StartScreen.H;
    bool ScreenGiven = false;

private:
    std::vector<Event> lines;  // the events that are not input, in tick order
    std::size_t next = 0;
    std::filesystem::path base;
    std::int64_t length = 0;
    Player player;
};

}  // namespace script
