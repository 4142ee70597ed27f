#include "cabinet/pad.h"

#include "cabinet/bindings.h"

namespace cabinet {

namespace {

constexpr std::size_t at(Action a) { return static_cast<std::size_t>(a); }

// The controls the tracker acts on at a push: once, however long the
// buttons stay down.
struct pushCommand {
    Action Control;
    bool PadState::*Command;
};
constexpr pushCommand pushCommands[] = {
    {Action::View, &PadState::ToggleView},
    {Action::Panels, &PadState::TogglePlus},
    {Action::Dips, &PadState::OpenDips},
    {Action::Reset, &PadState::ResetMachine},
};

// The quit combination is the coin's and the start's buttons held together.
static_assert(ControlFor(Action::Quit).Pads == (ControlFor(Action::Coin).Pads | ControlFor(Action::Start1).Pads));

constexpr std::uint32_t bit(Pad p) { return std::uint32_t{1} << static_cast<unsigned>(p); }

// The pad's buttons on, bit 1 << Pad, the left stick's directions as the
// d-pad's. Strict comparisons: a stick resting exactly at half travel is
// not a push.
std::uint32_t buttonsOn(const Gamepad& g) {
    std::uint32_t on = 0;
    for (std::size_t b = 0; b < PadButtons; b++)
        if (g.on(static_cast<Pad>(b))) on |= std::uint32_t{1} << b;
    if (g.X < -0.5) on |= bit(Pad::Left);
    if (g.X > 0.5) on |= bit(Pad::Right);
    if (g.Y < -0.5) on |= bit(Pad::Up);
    if (g.Y > 0.5) on |= bit(Pad::Down);
    return on;
}

}  // namespace

PadState PadTracker::poll(std::span<const Gamepad> pads, const Bindings& binds) {
    connected = false;
    PadState s;
    PadLevels lv{};
    for (const Gamepad& g : pads) {
        connected = true;
        // A button tapped since the last poll counts as held for this one.
        for (const Control& c : Controls)
            if (c.ReadBy == PadBy::Tracker && !c.Chord) lv[at(c.Id)] = lv[at(c.Id)] || binds.PadOn(g, c.Id);
        // The stick moves and shields as the d-pad does by default, whatever
        // the buttons are bound to.
        lv[at(Action::Left)] = lv[at(Action::Left)] || g.X < -0.5;
        lv[at(Action::Right)] = lv[at(Action::Right)] || g.X > 0.5;
        lv[at(Action::Shield)] = lv[at(Action::Shield)] || g.Y > 0.5;
        s.Buttons |= buttonsOn(g);
    }
    s.GoLeft = lv[at(Action::Left)];
    s.GoRight = lv[at(Action::Right)];
    s.Fire = lv[at(Action::Fire)];
    s.Shield = lv[at(Action::Shield)];
    s.Start2 = lv[at(Action::Start2)];
    buttons(lv, s);
    return s;
}

void PadTracker::buttons(const PadLevels& lv, PadState& s) {
    const bool coin = lv[at(Action::Coin)], start = lv[at(Action::Start1)];
    const bool both = coin && start;
    if (both) {
        quitHeld++;
        coinInQuit = true;
        s.Quit = quitHeld == quitHoldPolls;  // once, however long the hold goes on
    } else {
        quitHeld = 0;
    }
    s.Start1 = start && !coin && !coinInQuit;
    if (coin) coinHeld++;
    if (!coin && Was(Action::Coin)) {
        // Released: a short tap that was not part of the combination is a coin.
        s.InsertCoin = !coinInQuit && coinHeld < coinTapPolls;
        coinHeld = 0;
        coinInQuit = false;
    }
    if (both) s.Start2 = false;
    for (const pushCommand& p : pushCommands) s.*p.Command = lv[at(p.Control)] && !Was(p.Control);
    was = lv;
}

}  // namespace cabinet
