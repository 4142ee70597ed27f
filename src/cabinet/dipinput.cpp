#include "cabinet/dipinput.h"

#include <algorithm>

#include "cabinet/bindings.h"

namespace cabinet {

void DipInput::Open(dipui::Screen& dip, const PadState& ps) {
    dip.Show(ps.OpenDips ? 0 : -1);
    Was = ps.Buttons;
}

void DipInput::Handle(const Input& in, const PadState& ps, const Bindings& binds, const Pointer& pointer,
                      dipui::Screen& dip) {
    // The buttons that went down since the last tick; the closing ones close
    // while held, except those of the control that opened the screen, which
    // closes it on their push (ps.OpenDips) and would otherwise close it
    // again right after it opened.
    const std::uint32_t pushed = ps.Buttons & ~Was;
    const auto pushedFor = [&](Action a) { return binds.Pressed(in, a) || (pushed & binds.Of(a).Pads) != 0; };
    const std::uint32_t closing = binds.Of(Action::CloseDips).Pads & ~binds.Of(Action::Dips).Pads;
    if (binds.Pressed(in, Action::CloseDips) || ps.OpenDips || (ps.Buttons & closing) != 0) {
        dip.Hide();
        return;
    }
    const auto x = static_cast<std::int64_t>(in.Mouse.X);
    const auto y = static_cast<std::int64_t>(in.Mouse.Y);
    const auto [cx, cy] = pointer.Canvas(x, y);
    // The focus follows the pointer only when the pointer moves, so that the
    // keys and the gamepad can move it away from a resting pointer.
    if (x != X || y != Y) {
        X = x;
        Y = y;
        dip.Hover(cx, cy);
    }
    if (in.Click) dip.ClickAt(cx, cy);
    for (std::size_t i = 0; i < std::min(in.NumTouches, in.Touches.size()); i++) {
        const auto [tx, ty] =
            pointer.Canvas(static_cast<std::int64_t>(in.Touches[i].X), static_cast<std::int64_t>(in.Touches[i].Y));
        dip.ClickAt(tx, ty);
    }
    if (pushedFor(Action::DipPrevious)) {
        dip.Move(-1);
    } else if (pushedFor(Action::DipNext)) {
        dip.Move(+1);
    }
    if (pushedFor(Action::DipChange)) dip.Activate();
    Was = ps.Buttons;
}

}  // namespace cabinet
