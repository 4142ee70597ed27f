#include "cabinet/pad.h"

namespace cabinet {

PadState PadTracker::poll(std::span<const Gamepad> pads) {
    connected = false;
    PadState s;
    PadLevels lv;
    for (const Gamepad& g : pads) {
        connected = true;
        // Strict comparisons: a stick resting exactly at half travel is not a push.
        s.Left |= g.held(Pad::Left) || g.X < -0.5;
        s.Right |= g.held(Pad::Right) || g.X > 0.5;
        s.Up |= g.held(Pad::Up) || g.Y < -0.5;
        s.Down |= g.held(Pad::Down) || g.Y > 0.5;
        s.Confirm |= g.held(Pad::A);
        s.Cancel |= g.held(Pad::B);
        lv.Back |= g.held(Pad::Back);
        lv.Start |= g.held(Pad::Start);
        lv.RB |= g.held(Pad::RB);
        lv.LB |= g.held(Pad::LB);
        lv.LS |= g.held(Pad::LS);
        lv.RS |= g.held(Pad::RS);
        lv.XY |= g.held(Pad::X) || g.held(Pad::Y);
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
