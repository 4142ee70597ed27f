#pragma once
// The controls screen: every control the player may bind, with its keys and
// gamepad buttons, and a last row that restores the defaults. Enter (or A)
// on a control waits for the next key or button, which becomes the
// control's; a key or button another control had on the same screen moves.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "cabinet/bindings.h"
#include "cabinet/platform.h"
#include "video/image.h"

namespace cabinet {

// The rows: the controls a player may give keys of their own, in the
// table's order, then "restore defaults".
inline constexpr std::size_t controlRowCount = [] {
    std::size_t n = 0;
    for (const Control& c : Controls) n += KeysRebindable(c.Id);
    return n + 1;
}();

// Ticks the screen waits for the new key or button: then nothing changes.
inline constexpr std::int64_t bindWaitTicks = 300;

struct ControlScreen {
    bool Open = false;
    std::int64_t Focus = 0;    // the row
    std::int64_t Waiting = 0;  // ticks left to wait for a key or button; 0 when not waiting

    // What a tick on the open screen did.
    struct Handled {
        std::string Say;       // a message for the player; empty for none
        bool Changed = false;  // the bindings changed
    };
    // Opens the screen where it was left, waiting for nothing.
    void Show() {
        Open = true;
        Waiting = 0;
    }
    // One tick of input for the open screen.
    Handled Handle(const Input& in, Bindings& binds);
    // Whether the row is the last, which restores the defaults.
    [[nodiscard]] static bool IsRestore(std::int64_t row) { return row == static_cast<std::int64_t>(controlRowCount) - 1; }

private:
    bool take(const Input& in, Bindings& binds, const Binding& skip, Handled& h);
};

// The screen on a 426 x 240 canvas in the panel font.
void DrawControls(video::Image& img, const ControlScreen& s, const Bindings& binds);

}  // namespace cabinet
