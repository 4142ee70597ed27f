#include "cabinet/controlscreen.h"

#include <algorithm>
#include <bit>

#include "cabinet/overlay.h"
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

constexpr video::RGBA yellow{255, 220, 60, 255};
constexpr video::RGBA blue{120, 200, 255, 255};
constexpr video::RGBA white{255, 255, 255, 255};

// A message's words in capitals. (The screen itself is drawn from
// fixed-size text: it is drawn every frame it is up, without allocating.)
std::string upper(std::string_view t) { return std::string(Upper(t).View()); }

// The first key that went down this tick, by name, other than those of
// skip; None when none did.
Key keyPressed(const Input& in, const Binding& skip) {
    for (std::size_t k = 0; k < KeyCount; k++) {
        const auto key = static_cast<Key>(k);
        if (!in.Pressed[k] || KeyNames[k].empty()) continue;
        if (std::find(skip.Keys.begin(), skip.Keys.end(), key) != skip.Keys.end()) continue;
        return key;
    }
    return Key::None;
}

// What a control's row says it has now.
std::string boundNow(const Bindings& binds, Action a) {
    return upper(WhatAlone(a)) + ": " + upper(KeysWords(binds, a).View()) + ", " +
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

// Binds to the focused row the key or button that went down this tick,
// other than those of skip; false when none did.
bool ControlScreen::take(const Input& in, Bindings& binds, const Binding& skip, Handled& h) {
    const Action a = rowActions[static_cast<std::size_t>(Focus)];
    const Bindings before = binds;
    if (const Key k = keyPressed(in, skip); k != Key::None) {
        h.Say = answer(binds.BindKey(a, k), binds, a, NameOf(k));
    } else if (const std::uint32_t pushed = binds.PushedButtons() & ~skip.Pads; pushed != 0) {
        const auto p = static_cast<std::size_t>(std::countr_zero(pushed));
        h.Say = answer(binds.BindPad(a, static_cast<Pad>(p)), binds, a, PadNames[p].Words);
    } else {
        return false;
    }
    Waiting = 0;
    h.Changed = !(before == binds);
    return true;
}

ControlScreen::Handled ControlScreen::Handle(const Input& in, Bindings& binds) {
    Handled h;
    const auto rows = static_cast<std::int64_t>(controlRowCount);
    if (Waiting > 0) {
        // Escape leaves the control as it was; it cannot be bound here, but
        // restoring the defaults gives it back to Quit.
        if (in.pressed(Key::Escape)) {
            Waiting = 0;
            h.Say = "NOT CHANGED";
            return h;
        }
        if (take(in, binds, {}, h)) return h;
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
            // A key tapped right after the bind key may reach the same tick:
            // it is the one to bind, as a tap shorter than a tick reaches the
            // game. (The bind key itself is bound only from the next tick.)
            (void)take(in, binds, binds.Of(Action::ControlsBind), h);
        }
    }
    return h;
}

void DrawControls(video::Image& img, const ControlScreen& s, const Bindings& binds) {
    const ControlColumns c = DrawControlsFrame(img, "YOUR CONTROLS",
                                               s.Waiting > 0 ? "THE NEW KEY OR BUTTON NOW - ESCAPE: NO CHANGE"
                                                             : "UP/DOWN OR D-PAD CHOOSE - ENTER OR A BINDS - ESCAPE OR B CLOSES");
    // As many rows as the canvas holds above the toast's strip (which says
    // what a binding did), scrolled to keep the focus in sight.
    constexpr std::int64_t pitch = 7, shown = 24;
    const auto rows = static_cast<std::int64_t>(controlRowCount);
    const std::int64_t first = std::clamp<std::int64_t>(s.Focus - shown / 2, 0, std::max<std::int64_t>(rows - shown, 0));
    std::int64_t y = c.Top;
    for (std::int64_t r = first; r < std::min(rows, first + shown); r++) {
        const bool focus = r == s.Focus;
        const video::RGBA name = focus ? yellow : blue, value = focus ? yellow : white;
        if (focus) dipui::DrawText(img, c.What - 6, y, ">", yellow, 1);
        if (ControlScreen::IsRestore(r)) {
            dipui::DrawText(img, c.What, y, "RESTORE DEFAULTS", name, 1);
        } else {
            const Action a = rowActions[static_cast<std::size_t>(r)];
            dipui::DrawText(img, c.What, y, Upper(WhatAlone(a)).View(), name, 1);
            if (focus && s.Waiting > 0) {
                dipui::DrawText(img, c.Keys, y, "PRESS A KEY OR BUTTON", yellow, 1);
            } else {
                dipui::DrawText(img, c.Keys, y, Upper(KeysWords(binds, a).View()).View(), value, 1);
                dipui::DrawText(img, c.Pads, y, Upper(PadsWords(binds, a).View()).View(), value, 1);
            }
        }
        y += pitch;
    }
}

}  // namespace cabinet
