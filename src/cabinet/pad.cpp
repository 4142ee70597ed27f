#include "cabinet/pad.h"

namespace cabinet {

PadState PadTracker::poll(std::span<const Gamepad> pads) {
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
        lv.Back |= g.on(Pad::Back);
        lv.Start |= g.on(Pad::Start);
        lv.RB |= g.on(Pad::RB);
        lv.LB |= g.on(Pad::LB);
        lv.LS |= g.on(Pad::LS);
        lv.RS |= g.on(Pad::RS);
        lv.XY |= g.on(Pad::X) || g.on(Pad::Y);
    }
    s.Fire = s.Confirm;
    s.Shield = s.Cancel;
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
