#pragma once
// The cabinet without any device: a window that only records what it was
// asked, and scripted input. Used by the tests and the headless runner.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cabinet/platform.h"

namespace cabinet {

class HeadlessWindow final : public Window {
public:
    bool Full = false;
    bool CursorVisible = true;
    bool FullScreen() const override { return Full; }
    void SetFullScreen(bool on) override { Full = on; }
    void SetCursorVisible(bool v) override { CursorVisible = v; }
};

// One line of an input script.
struct scriptEvent {
    enum Kind : std::uint8_t { KeyDown, KeyUp, PadDown, PadUp, Axis, Mouse, Click, Touch };
    std::int64_t Tick = 0;
    Kind What = KeyDown;
    std::uint8_t Code = 0;  // Key, Pad, or axis 0 (X) / 1 (Y)
    double X = 0, Y = 0;    // axis value in X; positions
};

struct [[nodiscard]] ScriptResult {
    std::vector<scriptEvent> Events;  // in tick order, file order within a tick
    std::string Error;                // "line N: ..." when the script is malformed
    bool Ok() const { return Error.empty(); }
};

// Parses lines "TICK key NAME down|up", "TICK pad NAME down|up",
// "TICK axis X|Y VALUE", "TICK mouse X Y", "TICK click", "TICK touch X Y";
// "#" starts a comment. Key names as the README's control table writes them.
ScriptResult ParseScript(std::string_view text);

// Turns a script into one Input per tick, with the shell's press rules: a
// key that went down since the previous tick is pressed in this tick even
// if it came up again before it.
class ScriptPlayer {
public:
    explicit ScriptPlayer(std::vector<scriptEvent> events);
    // The input of tick t; ticks must be asked in increasing order.
    const Input& At(std::int64_t t);

private:
    std::vector<scriptEvent> events;
    std::size_t next = 0;
    bool padSeen = false;
    Input in;
};

}  // namespace cabinet
