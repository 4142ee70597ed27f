/*
 * Keeps which keys and gamepad buttons work each control, and answers whether a control is on.
 * BindKey and BindPad move a key or button to one control and take it from others that act on the
 * same screen, while Clashes finds the overlaps that Set lets in. Keys are asked of the tick's
 * Input directly; for buttons, NoteEdges must first work out which are down and which were just
 * pushed. BindLine, KeysWords and PadsWords spell a binding out for scripts and for the player.
 */
#include "cabinet/bindings.h"

#include <algorithm>

namespace cabinet {

namespace {

constexpr std::uint32_t bit(Pad p) { return std::uint32_t{1} << static_cast<unsigned>(p); }

bool hasKey(const Binding& b, Key k) { return std::find(b.Keys.begin(), b.Keys.end(), k) != b.Keys.end(); }

// Closes the gap as well: dropping Space from Z, Space, X leaves Z, X, None.
void dropKey(Binding& b, Key k) {
    auto end = std::remove(b.Keys.begin(), b.Keys.end(), k);
    std::fill(end, b.Keys.end(), Key::None);
}

// When holds a bit for each screen a control acts on, so one common bit is enough for a conflict.
bool shareScreen(Action a, Action o) { return (ControlFor(a).When & ControlFor(o).When) != 0; }

}  // namespace

Bindings::Bindings() {
    for (const Control& c : Controls) b[static_cast<std::size_t>(c.Id)] = {c.Keys, c.Pads};
}

bool Bindings::IsDefault(Action a) const {
    const Control& c = ControlFor(a);
    return Of(a) == Binding{c.Keys, c.Pads};
}

// Works in two passes. The first only looks for a fixed control that holds the key on a shared
// screen, so a refusal changes nothing; the second takes the key from the others.
BindResult Bindings::BindKey(Action a, Key k) {
    if (!KeysRebindable(a)) return BindResult::Fixed;
    for (const Control& o : Controls) {
        if (o.Id != a && !KeysRebindable(o.Id) && shareScreen(a, o.Id) && hasKey(Of(o.Id), k)) return BindResult::Taken;
    }
    Binding& mine = b[static_cast<std::size_t>(a)];
    if (mine.Keys[0] == k && mine.Keys[1] == Key::None) return BindResult::Same;
    for (const Control& o : Controls) {
        if (o.Id != a && shareScreen(a, o.Id)) dropKey(b[static_cast<std::size_t>(o.Id)], k);
    }
    mine.Keys = {k, Key::None, Key::None};
    return BindResult::Bound;
}

// Same two passes as BindKey, except that chord controls are passed over in both: their buttons
// belong to other controls too, pressed together, and so are no conflict.
BindResult Bindings::BindPad(Action a, Pad p) {
    if (!PadsRebindable(a)) return BindResult::Fixed;
    for (const Control& o : Controls) {
        if (o.Id != a && !o.Chord && !PadsRebindable(o.Id) && shareScreen(a, o.Id) && (Of(o.Id).Pads & bit(p)) != 0)
            return BindResult::Taken;
    }
    Binding& mine = b[static_cast<std::size_t>(a)];
    if (mine.Pads == bit(p)) return BindResult::Same;
    for (const Control& o : Controls) {
        if (o.Id != a && !o.Chord && shareScreen(a, o.Id)) b[static_cast<std::size_t>(o.Id)].Pads &= ~bit(p);
    }
    mine.Pads = bit(p);
    return BindResult::Bound;
}

// Looks at each pair once, as j starts after i. Controls[i] and b[i] are taken to be the same
// control, which needs the table to be in the order of the Action values.
std::string Bindings::Clashes() const {
    for (std::size_t i = 0; i < ActionCount; i++) {
        for (std::size_t j = i + 1; j < ActionCount; j++) {
            const Control &x = Controls[i], &y = Controls[j];
            if ((x.When & y.When) == 0) continue;
            const Binding &a = b[i], &o = b[j];
            const std::string both = std::string(x.Name) + " and " + std::string(y.Name) + " share ";
            // Unused slots hold Key::None in most bindings and must not count as a shared key.
            for (Key k : a.Keys)
                if (k != Key::None && hasKey(o, k)) return both + std::string(NameOf(k));
            // A chord shares its buttons by design, so a pair with one in it is compared by keys
            // alone.
            const std::uint32_t common = x.Chord || y.Chord ? 0 : a.Pads & o.Pads;
            for (std::size_t p = 0; p < PadButtons; p++)
                if ((common >> p & 1) != 0) return both + "the button " + std::string(PadNames[p].Name);
        }
    }
    return {};
}

// Buttons count only for controls whose ReadBy is Pushes; for the others, ask PadOn with the
// gamepad.
bool Bindings::Pressed(const Input& in, Action a) const {
    for (Key k : Of(a).Keys)
        if (k != Key::None && in.pressed(k)) return true;
    return ControlFor(a).ReadBy == PadBy::Pushes && PadPushed(a);
}

// level comes from the last NoteEdges and merges the pads, so it does not tell which pad holds the
// button.
bool Bindings::Held(const Input& in, Action a) const {
    for (Key k : Of(a).Keys)
        if (k != Key::None && in.held(k)) return true;
    return ControlFor(a).ReadBy == PadBy::Pushes && (Of(a).Pads & level) != 0;
}

bool Bindings::On(const Input& in, Action a) const {
    for (Key k : Of(a).Keys)
        if (k != Key::None && (in.held(k) || in.pressed(k))) return true;
    return false;
}

bool Bindings::PadOn(const Gamepad& g, Action a) const {
    const std::uint32_t bits = Of(a).Pads;
    for (std::size_t p = 0; p < PadButtons; p++)
        if ((bits >> p & 1) != 0 && g.on(static_cast<Pad>(p))) return true;
    return false;
}

// Merges the pads before comparing: with button 0 on before and buttons 0 and 1 on now, only
// button 1 is pushed. A button held on one pad and then pressed on another is no new push. A
// second call in the same tick would clear the pushes, since level has caught up by then.
void Bindings::NoteEdges(const Input& in) {
    std::uint32_t now = 0;
    for (std::size_t i = 0; i < std::min(in.NumPads, in.Pads.size()); i++) {
        for (std::size_t p = 0; p < PadButtons; p++)
            if (in.Pads[i].on(static_cast<Pad>(p))) now |= std::uint32_t{1} << p;
    }
    pushed = now & ~level;
    level = now;
}

// The words "keys" and "pads" are written even when their lists are empty, so the line keeps its
// shape.
std::string BindLine(Action a, const Binding& b) {
    // Appended piece by piece: no temporary strings, and g++ 12 sees no
    // overlap where " " + std::string(...) made it think there could be one.
    std::string t = "bind ";
    t += ControlFor(a).Name;
    t += " keys";
    for (Key k : b.Keys) {
        if (k == Key::None) continue;
        t += ' ';
        t += NameOf(k);
    }
    t += " pads";
    for (std::size_t p = 0; p < PadButtons; p++) {
        if ((b.Pads >> p & 1) == 0) continue;
        t += ' ';
        t += PadNames[p].Name;
    }
    return t;
}

// Puts the player's keys into a copy of the table's entry, so that KeysInWords serves defaults and
// own keys alike.
Line KeysWords(const Bindings& s, Action a) {
    Control c = ControlFor(a);
    c.Keys = s.Of(a).Keys;
    // Keys of a file may come with gaps; the words take them in order.
    std::stable_partition(c.Keys.begin(), c.Keys.end(), [](Key k) { return k != Key::None; });
    Line t = KeysInWords(c);
    if (t.Empty()) t += "-";
    return t;
}

Line PadsWords(const Bindings& s, Action a) {
    Line t;
    if (a == Action::Quit) {
        // Quit is worked by the coin and start buttons, so its own words hold only while both of
        // those are at their defaults. Otherwise the text is put together from theirs; the calls
        // go one level deep, as neither of them is Quit.
        if (s.IsDefault(Action::Coin) && s.IsDefault(Action::Start1)) {
            t += ControlFor(a).PadWords;
            return t;
        }
        t += "hold ";
        t += PadsWords(s, Action::Coin).View();
        t += " + ";
        t += PadsWords(s, Action::Start1).View();
        return t;
    }
    Control c = ControlFor(a);
    // The table's words stand for the defaults; a control that heads a
    // joined row has the row's, which do not say which side is its own.
    if (c.Pads != s.Of(a).Pads || HeadsJoinedRow(a)) c.PadWords = {};
    c.Pads = s.Of(a).Pads;
    t = PadsInWords(c);
    if (t.Empty()) t += "-";
    return t;
}

}  // namespace cabinet
