#include "cabinet/pad.h"

#include "cabinet/bindings.h"

namespace cabinet {

PadState PadTracker::poll(std::span<const Gamepad> pads, const Bindings& binds) {
    connected = false;
    PadState s;
    PadLevels lv;
    for (const Gamepad& g : pads) {
        connected = true;
        // Strict comparisons: a stick resting exactly at half travel is not a push.
        // A button tapped since the last poll counts as held for this one.
        s.Left |= g.on(Pad::Left) || g.X < -0.5;
        s.Right |= g.on(Pad::Right) || g.X > 0.5;
        s.Up |= g.on(Pad::Up) || g.Y < -0.5;
        s.Down |= g.on(Pad::Down) || g.Y > 0.5;
        s.Confirm |= g.on(Pad::A);
        s.Cancel |= g.on(Pad::B);
        s.GoLeft |= binds.PadOn(g, Action::Left) || g.X < -0.5;
        s.GoRight |= binds.PadOn(g, Action::Right) || g.X > 0.5;
        s.Fire |= binds.PadOn(g, Action::Fire);
        s.Shield |= binds.PadOn(g, Action::Shield) || g.Y > 0.5;
        lv.Back |= binds.PadOn(g, Action::Coin);
        lv.Start |= binds.PadOn(g, Action::Start1);
        lv.RB |= binds.PadOn(g, Action::View);
        lv.LB |= binds.PadOn(g, Action::Panels);
        lv.LS |= binds.PadOn(g, Action::Dips);
        lv.RS |= binds.PadOn(g, Action::Reset);
        lv.XY |= binds.PadOn(g, Action::Start2);
    }
    s.Start2 = lv.XY;
    buttons(lv, s);
    return s;
}

void PadTracker::buttons(const PadLevels& lv, PadState& s) {
    const bool both = lv.Back && lv.Start;
    if (both) {
        bothHeld++;
        selUsed = true;
        s.Quit = bothHeld == quitHoldPolls;  // once, however long the hold goes on
    } else {
        bothHeld = 0;
    }
    s.Start1 = lv.Start && !lv.Back && !selUsed;
    if (lv.Back) selHeld++;
    if (!lv.Back && prevSel) {
        // Back released: a short tap that was not part of the combination is a coin.
        s.InsertCoin = !selUsed && selHeld < coinTapPolls;
        selHeld = 0;
        selUsed = false;
    }
    prevSel = lv.Back;
    if (both) s.Start2 = false;
    s.ToggleView = lv.RB && !prevView;
    prevView = lv.RB;
    s.TogglePlus = lv.LB && !prevLB;
    prevLB = lv.LB;
    s.OpenDips = lv.LS && !prevLS;
    prevLS = lv.LS;
    s.ResetMachine = lv.RS && !prevRS;
    prevRS = lv.RS;
}

}  // namespace cabinet
