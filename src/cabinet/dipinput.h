#pragma once
// The DIP screen driven by the player: keys, the gamepad's directions and
// buttons (acting on their edges, so that a held one acts once), the pointer
// and touches.
#include <array>
#include <cstdint>

#include "archive/archive.h"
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

// The DIP screen's input in a save state, in both directions (see
// archive.h).
template <class Ar, archive::Of<DipInput> D>
void Walk(Ar& ar, D& d) {
    for (auto& v : d.PrevNav) ar.Bool(v);
    ar.I64(d.X);
    ar.I64(d.Y);
}

}  // namespace cabinet
