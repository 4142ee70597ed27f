#include "cabinet/controlscreen.h"

#include <algorithm>

#include "dipui/draw.h"
#include "dipui/font.h"

namespace cabinet {

namespace {

constexpr std::array<Action, controlRowCount - 1> rowActions = [] {
    std::array<Action, controlRowCount - 1> a{};
    std::size_t n = 0;
    for (const Control& c : Controls)
        if (KeysRebindable(c.Id)) a[n++] = c.Id;
    return a;
}();

constexpr video::RGBA black{0, 0, 0, 255};
constexpr video::RGBA yellow{255, 220, 60, 255};
constexpr video::RGBA blue{120, 200, 255, 255};
constexpr video::RGBA white{255, 255, 255, 255};
constexpr video::RGBA grey{120, 130, 150, 255};

// A message's words in capitals. (The screen itself is drawn from
// fixed-size text: it is drawn every frame it is up, without allocating.)
std::string upper(std::string_view t) { return std::string(Upper(t).View()); }

// The first key that went down this tick, by name; None when none did.
Key keyPressed(const Input& in) {
    for (std::size_t k = 0; k < KeyCount; k++)
        if (in.Pressed[k] && !KeyNames[k].empty()) return static_cast<Key>(k);
    return Key::None;
}

// What a control's row says it has now.
std::string boundNow(const Bindings& binds, Action a) {
    return upper(ControlFor(a).What) + ": " + upper(KeysWords(binds, a).View()) + ", " +
           upper(PadsWords(binds, a).View());
}

std::string answer(BindResult r, const Bindings& binds, Action a, std::string_view what) {
    switch (r) {
        case BindResult::Bound:
        case BindResult::Same: return boundNow(binds, a);
        case BindResult::Fixed:
            return a == Action::Quit ? "QUIT IS THE COIN AND START BUTTONS HELD" : upper(what) + " CANNOT CHANGE HERE";
        case BindResult::Taken: break;
    }
    return upper(what) + " IS KEPT FOR ITS OWN CONTROL";
}

}  // namespace

ControlScreen::Handled ControlScreen::Handle(const Input& in, Bindings& binds) {
    Handled h;
    const auto rows = static_cast<std::int64_t>(controlRowCount);
    if (Waiting > 0) {
        const Action a = rowActions[static_cast<std::size_t>(Focus)];
        // Escape leaves the control as it was; it cannot be bound here, but
        // restoring the defaults gives it back to Quit.
        if (in.pressed(Key::Escape)) {
            Waiting = 0;
            h.Say = "NOT CHANGED";
            return h;
        }
        if (const Key k = keyPressed(in); k != Key::None) {
            Waiting = 0;
            const Bindings before = binds;
            h.Say = answer(binds.BindKey(a, k), binds, a, NameOf(k));
            h.Changed = !(before == binds);
            return h;
        }
        for (std::size_t p = 0; p < PadButtons; p++) {
            if ((binds.PushedButtons() >> p & 1) == 0) continue;
            Waiting = 0;
            const Bindings before = binds;
            h.Say = answer(binds.BindPad(a, static_cast<Pad>(p)), binds, a, PadNames[p].Words);
            h.Changed = !(before == binds);
            return h;
        }
        if (--Waiting == 0) h.Say = "NOT CHANGED";
        return h;
    }
    if (binds.Pressed(in, Action::CloseControls)) {
        Open = false;
        return h;
    }
    if (binds.Pressed(in, Action::ControlsPrevious)) Focus = (Focus + rows - 1) % rows;
    if (binds.Pressed(in, Action::ControlsNext)) Focus = (Focus + 1) % rows;
    if (binds.Pressed(in, Action::ControlsBind)) {
        if (IsRestore(Focus)) {
            h.Changed = !(binds == Bindings());
            binds.Restore();
            h.Say = "DEFAULT CONTROLS RESTORED";
        } else {
            Waiting = bindWaitTicks;
        }
    }
    return h;
}

void DrawControls(video::Image& img, const ControlScreen& s, const Bindings& binds) {
    dipui::Fill(img, {img.X, img.Y, img.W, img.H}, black);
    dipui::Centred(img, {img.X, img.Y + 6, img.W, 10}, "YOUR CONTROLS", 2, yellow);
    const std::int64_t x0 = img.X + 8, x1 = img.X + 124, x2 = img.X + 276;
    std::int64_t y = img.Y + 24;
    dipui::DrawText(img, x1, y, "KEYBOARD", grey, 1);
    dipui::DrawText(img, x2, y, "GAMEPAD", grey, 1);
    y += 9;
    // As many rows as the canvas holds, scrolled to keep the focus in sight.
    constexpr std::int64_t pitch = 7, shown = 26;
    const auto rows = static_cast<std::int64_t>(controlRowCount);
    const std::int64_t first = std::clamp<std::int64_t>(s.Focus - shown / 2, 0, std::max<std::int64_t>(rows - shown, 0));
    for (std::int64_t r = first; r < std::min(rows, first + shown); r++) {
        const bool focus = r == s.Focus;
        const video::RGBA name = focus ? yellow : blue, value = focus ? yellow : white;
        if (focus) dipui::DrawText(img, x0 - 6, y, ">", yellow, 1);
        if (ControlScreen::IsRestore(r)) {
            dipui::DrawText(img, x0, y, "RESTORE DEFAULTS", name, 1);
        } else {
            const Action a = rowActions[static_cast<std::size_t>(r)];
            dipui::DrawText(img, x0, y, Upper(ControlFor(a).What).View(), name, 1);
            if (focus && s.Waiting > 0) {
                dipui::DrawText(img, x1, y, "PRESS A KEY OR BUTTON", yellow, 1);
            } else {
                dipui::DrawText(img, x1, y, Upper(KeysWords(binds, a).View()).View(), value, 1);
                dipui::DrawText(img, x2, y, Upper(PadsWords(binds, a).View()).View(), value, 1);
            }
        }
        y += pitch;
    }
    const std::string_view foot = s.Waiting > 0 ? "THE NEW KEY OR BUTTON NOW - ESCAPE: NO CHANGE"
                                                : "UP/DOWN CHOOSE - ENTER OR A BINDS - ESCAPE OR B CLOSES";
    dipui::Centred(img, {img.X, img.Y + img.H - 12, img.W, 6}, foot, 1, yellow);
}

}  // namespace cabinet
