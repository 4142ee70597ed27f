#pragma once
// Gamepads: combined levels of every standard-layout pad, turned into held
// controls, one-poll commands, a tap-length coin and a hold-to-quit combination.
#include <cstdint>
#include <span>

#include "archive/archive.h"
#include "cabinet/platform.h"

namespace cabinet {

class Bindings;

// The result of one poll: held levels, then the commands of this poll.
// Left to Down, Confirm and Cancel move about the screens (the d-pad, the
// left stick, A and B, whatever the game's controls are bound to); the
// game's own controls follow the player's bindings.
struct PadState {
    bool Left = false, Right = false, Up = false, Down = false;
    bool GoLeft = false, GoRight = false;
    bool Fire = false, Shield = false, Confirm = false, Cancel = false;
    bool Start1 = false, Start2 = false, InsertCoin = false, ToggleView = false;
    bool TogglePlus = false, OpenDips = false, ResetMachine = false, Quit = false;
};

// The levels the hold and edge logic works on, OR-ed over all pads, by
// control: Back is the coin's buttons, Start the one-player start's (held
// together, they quit), RB the view's, LB the panels', LS the DIP screen's,
// RS the reset's, XY the two-player start's. The names are the defaults'.
struct PadLevels {
    bool Back = false, Start = false, RB = false, LB = false, LS = false, RS = false;
    bool XY = false;
};

// How long Back may be held and still count as a tap (a coin), and how long
// Back + Start must be held to quit, in polls.
inline constexpr std::int64_t coinTapPolls = 40;
inline constexpr std::int64_t quitHoldPolls = 60;

struct PadTracker {
    std::int64_t selHeld = 0;   // consecutive polls with Back held
    bool selUsed = false;       // Back took part in the quit combination since its release
    std::int64_t bothHeld = 0;  // consecutive polls with Back and Start held
    bool prevSel = false;
    bool prevView = false;
    bool prevLB = false;
    bool prevRS = false;
    bool prevLS = false;
    bool connected = false;     // the last poll saw a pad

    // Reads this tick's pads through the player's bindings; call once per tick.
    PadState poll(std::span<const Gamepad> pads, const Bindings& binds);

    // The hold and edge logic on the combined levels; fills the commands of s.
    void buttons(const PadLevels& lv, PadState& s);
};

// Polls a button can be held: one a tick, and no run comes near this; a
// hold loaded past it would overflow on the next poll.
inline constexpr std::int64_t maxHoldPolls = std::int64_t{1} << 53;

// The tracker in a save state, in both directions (see archive.h): the
// holds and the levels of the last poll, whose edges the next poll finds.
template <class Ar, archive::Of<PadTracker> P>
void Walk(Ar& ar, P& p) {
    ar.I64(p.selHeld, 0, maxHoldPolls, "a button's hold is out of range");
    ar.Bool(p.selUsed);
    ar.I64(p.bothHeld, 0, maxHoldPolls, "a button's hold is out of range");
    ar.Bool(p.prevSel);
    ar.Bool(p.prevView);
    ar.Bool(p.prevLB);
    ar.Bool(p.prevRS);
    ar.Bool(p.prevLS);
    ar.Bool(p.connected);
}

}  // namespace cabinet
