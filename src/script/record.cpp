#include "script/record.h"

#include <array>
#include <string_view>

#include "cabinet/cabinet.h"
#include "cabinet/controls.h"
#include "places/places.h"
#include "files/files.h"
#include "quelbar_version.h"

namespace script {

// The cabinet's own words (Outcome, Input, Action...) read as they do there.
using namespace cabinet;

namespace {

// Controls whose work is outside the run (files on this machine): their
// keys are left out, and their effect recorded as what it did to the run
// (a state line), or not at all.
constexpr std::array<Action, 4> outside{Action::SaveState, Action::LoadState, Action::NextSlot, Action::Screenshot};

bool leftOut(const Bindings& binds, std::size_t k) {
    for (Action a : outside)
        for (Key o : binds.Of(a).Keys)
            if (o != Key::None && static_cast<std::size_t>(o) == k) return true;
    return false;
}

std::string num(double v) {
    char b[40];
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}

}  // namespace

Gamepad CombinedPad(const Input& in) {
    Gamepad g;
    for (std::size_t i = 0; i < std::min(in.NumPads, in.Pads.size()); i++) {
        const Gamepad& p = in.Pads[i];
        for (std::size_t b = 0; b < PadButtons; b++) {
            g.Buttons[b] = g.Buttons[b] || p.Buttons[b];
            g.Pressed[b] = g.Pressed[b] || p.Pressed[b];
        }
        auto add = [&](Pad b, bool on) { g.Buttons[static_cast<std::size_t>(b)] = g.Buttons[static_cast<std::size_t>(b)] || on; };
        add(Pad::Left, p.X < -0.5);
        add(Pad::Right, p.X > 0.5);
        add(Pad::Up, p.Y < -0.5);
        add(Pad::Down, p.Y > 0.5);
    }
    return g;
}

Recorder::~Recorder() { (void)Close(); }

Outcome Recorder::Open(const std::filesystem::path& p, const Cabinet& c) {
    (void)Close();
    path = p;
    if (const files::FileResult r = f.Open(p); !r.Ok()) return {places::UTF8FromPath(p) + ": cannot be written: " + files::Reason(r)};
    failed = false;
    states = 0;
    prev = {};
    prevPad = {};
    prevBinds = {};
    prevW = prevH = -1;
    line(std::string("# quelbar ") + QUELBAR_VERSION + " recording: play it with quelbar --play or quelbar-run --input");
    const Readout now = c.Now();
    line("0 dsw " + std::to_string(c.Machine().DSW0));
    line("0 view " + std::string(ViewName(now.Shown)));
    line(std::string("0 plus ") + (now.Panels ? "on" : "off"));
    return {};
}

void Recorder::line(const std::string& text) {
    if (!f.IsOpen()) return;
    if (!f.Append(text).Ok() || !f.Append("\n").Ok()) failed = true;
}

void Recorder::Tick(std::int64_t t, const Input& in, std::int64_t w, std::int64_t h, const Bindings& binds) {
    if (!f.IsOpen()) return;
    tick = t;
    const std::string at = std::to_string(t) + " ";
    // The keys as the player had them: their presses replay as theirs.
    for (const Control& c : Controls) {
        if (binds.Of(c.Id) == prevBinds.Of(c.Id)) continue;
        line(at + BindLine(c.Id, binds.Of(c.Id)));
    }
    prevBinds = binds;
    if ((w != prevW || h != prevH) && w > 0 && h > 0) {  // none before the first picture
        line(at + "screen " + std::to_string(w) + " " + std::to_string(h));
        prevW = w;
        prevH = h;
    }
    for (std::size_t k = 0; k < KeyCount; k++) {
        // A code without a name is no key: no control reads it.
        if (leftOut(binds, k) || KeyNames[k].empty()) continue;
        change(at + "key " + std::string(KeyNames[k]), prev.Held[k], in.Pressed[k], in.Held[k]);
    }
    if (in.Mouse.X != prev.Mouse.X || in.Mouse.Y != prev.Mouse.Y)
        line(at + "mouse " + num(in.Mouse.X) + " " + num(in.Mouse.Y));
    if (in.Click) line(at + "click");
    for (std::size_t i = 0; i < std::min(in.NumTouches, in.Touches.size()); i++)
        line(at + "touch " + num(in.Touches[i].X) + " " + num(in.Touches[i].Y));
    const Gamepad g = CombinedPad(in);
    for (std::size_t b = 0; b < PadButtons; b++) {
        if (PadNames[b].Name.empty()) continue;
        change(at + "pad " + std::string(PadNames[b].Name), prevPad.Buttons[b], g.Pressed[b], g.Buttons[b]);
    }
    prev = in;
    prevPad = g;
}

void Recorder::change(const std::string& name, bool was, bool pressed, bool held) {
    if (pressed) {
        // Went down since the last tick, and maybe up again: a tap shorter
        // than a tick is written as both, so that the replay sees the press.
        if (was) line(name + " up");
        line(name + " down");
        if (!held) line(name + " up");
    } else if (held != was) {
        line(name + (held ? " down" : " up"));
    }
}

void Recorder::State(std::span<const std::uint8_t> bytes) {
    if (!f.IsOpen()) return;
    // Beside the recording, named after it.
    // A script names it in one word.
    std::string name = places::UTF8FromPath(path.filename()) + "." + std::to_string(++states) + ".state";
    for (char& ch : name)
        if (ch == ' ' || ch == '\t' || ch == '#') ch = '_';
    const files::FileResult r = files::WriteFileAtomic(
        path.parent_path() / places::PathFromUTF8(name), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!r.Ok()) failed = true;
    line(std::to_string(tick) + " state " + name);
}

Outcome Recorder::Close() {
    if (!f.IsOpen()) return {};
    // Whole to the last tick: a recording cut off by a crash lacks this line.
    line(std::to_string(tick) + " end");
    const files::FileResult r = f.Close();
    if (failed || !r.Ok()) {
        return {places::UTF8FromPath(path) + ": the recording could not be written completely" +
                (r.Ok() ? std::string() : ": " + files::Reason(r))};
    }
    return {};
}

}  // namespace script
