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

class Bindings;

struct DipInput {
    // What a save state keeps of it, in this order.
    std::uint32_t Was = 0;      // the pads' buttons as last seen (PadState::Buttons)
    std::int64_t X = 0, Y = 0;  // the pointer as last seen: the focus follows only its moves

    // Opens the screen: from the gamepad with the focus on the first switch,
    // otherwise with none; what is already held must not act as a fresh push.
    void Open(dipui::Screen& dip, const PadState& ps);
    // One tick of input for the open screen, through the player's bindings:
    // its controls' keys and buttons (a button on its push), the left stick
    // as the d-pad, the pointer and touches. Closes it also on the button
    // that opened it.
    void Handle(const Input& in, const PadState& ps, const Bindings& binds, const Pointer& pointer,
                dipui::Screen& dip);
};

// The buttons whose last level a save state keeps for the DIP screen, in
// its order: those its moves and its change had before the player's own
// bindings (a button held across a load could otherwise act twice).
inline constexpr std::array<Pad, 5> DipKeptButtons{Pad::Left, Pad::Right, Pad::Up, Pad::Down, Pad::A};

// The DIP screen's input in a save state, in both directions (see
// archive.h).
template <class Ar, archive::Of<DipInput> D>
void Walk(Ar& ar, D& d) {
    for (const Pad p : DipKeptButtons) {
        const std::uint32_t bit = std::uint32_t{1} << static_cast<unsigned>(p);
        bool v = (d.Was & bit) != 0;
        ar.Bool(v);
        if constexpr (Ar::Reading) d.Was = v ? d.Was | bit : d.Was & ~bit;
    }
    ar.I64(d.X);
    ar.I64(d.Y);
}

}  // namespace cabinet
