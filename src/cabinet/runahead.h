#pragma once
// Run-ahead: the picture shown a few frames ahead of the machine. After the
// tick's real frame, a copy of the board runs on with the same controls,
// without sound, and its picture is shown; the game's reaction to a key
// reaches the screen that many frames sooner. Nothing of the copy survives:
// sound, statistics, rewind, recordings and save states come from the real
// board alone.
#include <algorithm>
#include <cstdint>

#include "board/board.h"
#include "cabinet/gameinput.h"
#include "cabinet/pad.h"
#include "cabinet/platform.h"
#include "cabinet/settings.h"

namespace cabinet {

class RunAhead {
public:
    explicit RunAhead(const board::Board& b) : copy(b) {}

    std::int64_t Frames = 0;  // 0 (off) to MaxRunAhead

    // The frames to run ahead, clamped to 0-MaxRunAhead; the copy is
    // dropped, so that the next frame runs it as far as asked.
    void SetFrames(std::int64_t n) {
        Frames = std::clamp<std::int64_t>(n, 0, MaxRunAhead);
        Drop();
    }

    // After the tick's real frame: runs a copy of real Frames frames on, as
    // the next ticks would run it if the controls stayed as they are (held
    // keys held, nothing newly pressed, the coin pulse going on).
    void Run(const board::Board& real, const GameInput& input, const Input& in, const PadState& ps);
    // The machine whose picture is shown: the copy while it is current, the
    // real board otherwise.
    const board::Board& Shown(const board::Board& real) const { return current ? copy : real; }
    // The real board changed other than by a frame (a state, a rewind step,
    // fast-forward): the copy no longer belongs to it.
    void Drop() { current = false; }

private:
    board::Board copy;
    bool current = false;
};

}  // namespace cabinet
