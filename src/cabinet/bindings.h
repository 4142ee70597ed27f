#pragma once
// The player's own keys and gamepad buttons for the controls. The table in
// controls.h gives each control its defaults; the player may give most of
// them other keys and buttons (the controls screen), kept in settings.json.
// The cabinet asks the bindings, never the table, whether a control is on.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cabinet/controls.h"
#include "cabinet/platform.h"

namespace cabinet {

struct Binding {
    std::array<Key, 3> Keys{};  // any of them; Key::None for fewer
    std::uint32_t Pads = 0;     // gamepad buttons, bit 1 << Pad
    friend bool operator==(const Binding&, const Binding&) = default;
};

// Whether the player may give the control keys, and buttons, of their own.
// The screens' own controls (the help's, the DIP screen's, the controls
// screen's) keep theirs, and so does the key that opens the controls screen:
// a player can always get back to it. Quit's buttons are the coin's and the
// start's held together, so it has none of its own to change. A control
// told on the row of the one before it (the DIP screen's next beside its
// previous) is of that one's kind.
[[nodiscard]] constexpr bool KeysRebindable(Action a) {
    std::size_t row = static_cast<std::size_t>(a);
    while (row > 0 && Controls[row].Told == Row::Joined) row--;
    return Controls[row].Told != Row::Manual && a != Action::Controls;
}
[[nodiscard]] constexpr bool PadsRebindable(Action a) { return KeysRebindable(a) && !ControlFor(a).Chord; }

// What binding a key or a button did.
enum class BindResult : std::uint8_t {
    Bound,     // the control has it now (and any control it was moved from lost it)
    Same,      // the control had exactly that already
    Fixed,     // the control keeps its own
    Taken,     // a control that keeps its own has it on the same screen
};

class Bindings {
public:
    // The table's defaults.
    Bindings();

    [[nodiscard]] const Binding& Of(Action a) const { return b[static_cast<std::size_t>(a)]; }

    // The key becomes the control's only key. Another control acting on a
    // screen this one acts on loses it: a key does one thing at a time.
    BindResult BindKey(Action a, Key k);
    // The same for a gamepad button.
    BindResult BindPad(Action a, Pad p);
    // Sets a control's keys and buttons as they are, moving none: for a
    // settings file, which is checked with Clashes afterwards.
    void Set(Action a, const Binding& to) { b[static_cast<std::size_t>(a)] = to; }
    // Every control back to the table's keys and buttons.
    void Restore() { *this = Bindings(); }
    [[nodiscard]] bool IsDefault(Action a) const;
    // The first two controls on one screen that share a key, or a button
    // they take alone, as "Fire and Left share Z"; empty when none do.
    [[nodiscard]] std::string Clashes() const;

    // Whether one of the control's keys went down since the previous tick,
    // or one of its buttons on a pad (for controls read on their pushes:
    // Control::ReadBy).
    [[nodiscard]] bool Pressed(const Input& in, Action a) const;
    // Whether one of its keys, or buttons as above, is down in this tick.
    [[nodiscard]] bool Held(const Input& in, Action a) const;
    // Held, or tapped since the previous tick: what the game's controls
    // read, so that a tap shorter than a tick still counts. Keys only.
    [[nodiscard]] bool On(const Input& in, Action a) const;
    // Whether one of the control's buttons is on (held, or tapped since the
    // previous tick) on that pad.
    [[nodiscard]] bool PadOn(const Gamepad& g, Action a) const;
    // Whether one of its buttons went down on some pad since the previous
    // tick, as the tick's rising edges tell (see NoteEdges).
    [[nodiscard]] bool PadPushed(Action a) const { return (Of(a).Pads & pushed) != 0; }
    // The buttons pushed this tick on some pad, bit 1 << Pad.
    [[nodiscard]] std::uint32_t PushedButtons() const { return pushed; }
    // Takes the tick's gamepads: a button on now and off in the previous
    // tick was pushed. Once a tick, before the checks above.
    void NoteEdges(const Input& in);

    friend bool operator==(const Bindings& x, const Bindings& y) { return x.b == y.b; }

private:
    std::array<Binding, ActionCount> b;
    std::uint32_t level = 0, pushed = 0;  // the pads' buttons on, and pushed this tick
};

// A control's binding as a script's line spells it after the tick:
// "bind Fire keys K Space pads A" (either list may be empty).
std::string BindLine(Action a, const Binding& b);

// The control of that name (the table's one-word names).
[[nodiscard]] constexpr std::optional<Action> ControlNamed(std::string_view name) {
    for (const Control& c : Controls)
        if (c.Name == name) return c.Id;
    return std::nullopt;
}

// The control's keys in words, "Z, Space or Left Ctrl"; "-" for none.
Line KeysWords(const Bindings& s, Action a);
// The control's buttons in words; the table's own words where they are the
// defaults ("D-pad or left stick"); Quit's, the coin's and the start's
// combination; "-" for none.
Line PadsWords(const Bindings& s, Action a);

}  // namespace cabinet
