#pragma once
// Gamepads: combined levels of every standard-layout pad, turned into held
// controls, one-poll commands, a tap-length coin and a hold-to-quit combination.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "archive/archive.h"
#include "cabinet/controls.h"
#include "cabinet/platform.h"

namespace cabinet {

class Bindings;

// The result of one poll: held levels, then the commands of this poll. The
// controls are the player's bindings' (those the table has the tracker read).
struct PadState {
    bool GoLeft = false, GoRight = false;
    bool Fire = false, Shield = false;
    bool Start1 = false, Start2 = false, InsertCoin = false, ToggleView = false;
    bool TogglePlus = false, OpenDips = false, ResetMachine = false, Quit = false;
    // Every button on over all pads, bit 1 << Pad, with the left stick
    // pushed past half way on the d-pad's bit of its direction: what the
    // screens move by, each through its controls' buttons.
    std::uint32_t Buttons = 0;
};

// The levels the hold and edge logic works on, OR-ed over all pads, by
// control.
using PadLevels = std::array<bool, ActionCount>;

// How long the coin's buttons may be held and still count as a tap, and how
// long the quit combination (the coin's and the start's buttons together)
// must be held, in polls.
inline constexpr std::int64_t coinTapPolls = 40;
inline constexpr std::int64_t quitHoldPolls = 60;

struct PadTracker {
    std::int64_t coinHeld = 0;  // consecutive polls with the coin's buttons held
    bool coinInQuit = false;    // they took part in the quit combination since their release
    std::int64_t quitHeld = 0;  // consecutive polls with the combination held
    PadLevels was{};            // the levels of the last poll, whose edges the next finds
    bool connected = false;     // the last poll saw a pad

    // Reads this tick's pads through the player's bindings; call once per tick.
    PadState poll(std::span<const Gamepad> pads, const Bindings& binds);

    // The hold and edge logic on the combined levels; fills the commands of s.
    void buttons(const PadLevels& lv, PadState& s);

    [[nodiscard]] bool Was(Action a) const { return was[static_cast<std::size_t>(a)]; }
};

// Polls a button can be held: one a tick, and no run comes near this; a
// hold loaded past it would overflow on the next poll.
inline constexpr std::int64_t maxHoldPolls = std::int64_t{1} << 53;

// The tracker in a save state, in both directions (see archive.h): the
// holds and the levels of the last poll that an edge or a release is found
// on, by control, in the order states have them.
template <class Ar, archive::Of<PadTracker> P>
void Walk(Ar& ar, P& p) {
    const auto was = [&p](Action a) -> auto& { return p.was[static_cast<std::size_t>(a)]; };
    ar.I64(p.coinHeld, 0, maxHoldPolls, "a button's hold is out of range");
    ar.Bool(p.coinInQuit);
    ar.I64(p.quitHeld, 0, maxHoldPolls, "a button's hold is out of range");
    for (Action a : {Action::Coin, Action::View, Action::Panels, Action::Reset, Action::Dips}) ar.Bool(was(a));
    ar.Bool(p.connected);
}

}  // namespace cabinet
