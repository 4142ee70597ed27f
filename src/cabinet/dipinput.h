#pragma once
// The DIP screen driven by the player: keys, the gamepad's directions and
// buttons (acting on their edges, so that a held one acts once), the pointer
// and touches.
#include <array>
#include <cstdint>

#include "cabinet/pad.h"
#include "cabinet/platform.h"
#include "cabinet/pointer.h"
#include "dipui/dipui.h"

namespace cabinet {

struct DipInput {
    // What a save state keeps of it, in this order.
    std::array<bool, 5> PrevNav{};  // Left, Right, Up, Down, Confirm as last seen
    std::int64_t X = 0, Y = 0;      // the pointer as last seen: the focus follows only its moves

    // Opens the screen: from the gamepad with the focus on the first switch,
    // otherwise with none; what is already held must not act as a fresh push.
    void Open(dipui::Screen& dip, const PadState& ps);
    // One tick of input for the open screen; closes it on Escape, Tab, the
    // gamepad's switch-screen button or B.
    void Handle(const Input& in, const PadState& ps, const Pointer& pointer, dipui::Screen& dip);

private:
    void remember(const PadState& ps) { PrevNav = {ps.Left, ps.Right, ps.Up, ps.Down, ps.Confirm}; }
};

}  // namespace cabinet
