#include "cabinet/dipinput.h"

#include <algorithm>

namespace cabinet {

void DipInput::Open(dipui::Screen& dip, const PadState& ps) {
    dip.Open = true;
    dip.Focus = ps.OpenDips ? 0 : -1;
    remember(ps);
}

void DipInput::Handle(const Input& in, const PadState& ps, const Pointer& pointer, dipui::Screen& dip) {
    if (in.pressed(Key::Escape) || in.pressed(Key::Tab) || ps.OpenDips || ps.Cancel) {
        dip.Open = false;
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
    const bool back = in.pressed(Key::Left) || in.pressed(Key::Up) || (ps.Left && !PrevNav[0]) || (ps.Up && !PrevNav[2]);
    const bool fwd = in.pressed(Key::Right) || in.pressed(Key::Down) || (ps.Right && !PrevNav[1]) || (ps.Down && !PrevNav[3]);
    if (back) {
        dip.Move(-1);
    } else if (fwd) {
        dip.Move(+1);
    }
    if (in.pressed(Key::Enter) || in.pressed(Key::Space) || (ps.Confirm && !PrevNav[4])) dip.Activate();
    remember(ps);
}

}  // namespace cabinet
