#pragma once
// The cabinet without any device: a window that only records what it was
// asked, and scripted input. Used by the tests and the headless runner.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cabinet/outcome.h"
#include "cabinet/platform.h"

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
        View,    // Code 0 landscape, 1 classic
        Plus,    // Code 1 panels on, 0 off
        State,   // a state file, Path, taken before the tick runs
        Screen,  // the logical screen the picture is drawn on: X by Y pixels
    };
    std::int64_t Tick = 0;
    Kind What = KeyDown;
    std::uint8_t Code = 0;  // Key (its usage code), Pad, axis 0 (X) / 1 (Y), or a setting's value
    double X = 0, Y = 0;    // axis value in X; positions; the screen's size
    std::string Path;       // State: the file, relative to the script's folder
    bool input() const { return What <= Touch; }
};

struct [[nodiscard]] ScriptResult {
    std::vector<ScriptEvent> Events;  // in tick order, file order within a tick
    std::string Error;                // "line N: ..." when the script is malformed
    bool Ok() const { return Error.empty(); }
};

// Parses lines "TICK key NAME down|up", "TICK pad NAME down|up",
// "TICK axis X|Y VALUE", "TICK mouse X Y", "TICK click", "TICK touch X Y",
// and the lines of recordings: "TICK dsw BYTE", "TICK view landscape|classic",
// "TICK plus on|off", "TICK state FILE", "TICK screen W H". "#" starts a
// comment. Keys and pad buttons by their names in controls.h (KeyNames,
// PadNames).
ScriptResult ParseScript(std::string_view text);

class Cabinet;

// Does a script's line that is not input, before the tick it names runs:
// sets the switch byte, the view or the panels, or loads a state file (a
// relative path taken from base). Fails when a state could not be used.
Outcome ApplyScriptLine(Cabinet& c, const ScriptEvent& e, const std::filesystem::path& base);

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

}  // namespace cabinet
