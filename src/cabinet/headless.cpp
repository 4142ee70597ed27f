/*
 * Turns a text script into timed events, plays them to a cabinet tick by tick, and measures how
 * many ticks a key takes to show in the picture. ParseScript yields events sorted by tick.
 * ScriptRun applies those that are not input (switches, view, bindings, states) to the cabinet
 * itself and leaves the input to a ScriptPlayer, which builds each tick's Input. Both walk their
 * lists with an index that moves forward only, so ticks must be asked for in rising order. The
 * latency measurement stands apart from scripts and compares two cabinets.
 */
#include "cabinet/headless.h"

#include "cabinet/cabinet.h"
#include "cabinet/controls.h"
#include "places/places.h"
#include "files/files.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

namespace cabinet {

namespace {

// The fields are views into the line, so they last only as long as the script's text. A carriage
// return separates like a blank, so "5 key A down" gives the same four fields with either kind of
// line ending.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) i++;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') j++;
        // Blanks at the end of a line leave j at i, and without this test they would add an empty
        // field and upset the field counts.
        if (j > i) out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

// The number must fill the whole field: "12x" stops before the end and fails, as do an empty field
// and a number too large for 64 bits.
bool toInt(std::string_view s, std::int64_t& v) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && p == s.data() + s.size();
}

// from_chars also reads "inf" and "nan". They are refused here because a NaN would pass range
// checks written as x < -1 || x > 1.
bool toDouble(std::string_view s, double& v) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && p == s.data() + s.size() && std::isfinite(v);
}

}  // namespace

// Ticks needed to play it all, counting tick 0: a last event at 9 and an end line at 20 give 21.
// The events are sorted, so the last one has the highest tick; the greatest tick there is stays as
// it is, since adding one would overflow.
std::int64_t ScriptResult::Length() const {
    std::int64_t last = End;
    if (!Events.empty()) last = std::max(last, Events.back().Tick);
    if (last < 0) return 0;
    return last < std::numeric_limits<std::int64_t>::max() ? last + 1 : last;
}

// Empty unless the script is a recording with no end line; a script written by hand needs none.
std::string ScriptResult::CutOff() const {
    if (!Recording || End >= 0) return {};
    const std::int64_t at = Events.empty() ? 0 : Events.back().Tick;
    return "recording ends without its end line (cut off at tick " + std::to_string(at) + ")";
}

// Stops at the first bad line, with an error and no events.
ScriptResult ParseScript(std::string_view text) {
    ScriptResult r;
    {
        // The mark of a recording stands in a comment, so it is looked for in the raw text before
        // the loop cuts comments away.
        const std::string_view first = text.substr(0, text.find('\n'));
        r.Recording = first.starts_with("# quelbar ") && first.find(" recording") != std::string_view::npos;
    }
    std::int64_t lineNo = 0;
    while (!text.empty()) {
        lineNo++;
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        // A '#' starts a comment anywhere in the line, even inside a field, so no name can hold
        // one.
        if (const auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        const auto f = fields(line);
        if (f.empty()) continue;
        // Drops the events read so far, so that a script with an error is never played in part.
        // The line number counts blank and comment lines too, as an editor does.
        auto fail = [&](std::string_view why) {
            r.Events.clear();
            r.Error = "line " + std::to_string(lineNo) + ": " + std::string(why);
            return r;
        };
        ScriptEvent e;
        if (!toInt(f[0], e.Tick) || e.Tick < 0) return fail("the tick must be a whole number from 0 up");
        if (f.size() < 2) return fail("an event is missing after the tick");
        const std::string_view kind = f[1];
        if (kind == "key" || kind == "pad") {
            if (f.size() != 4) return fail("expected: TICK " + std::string(kind) + " NAME down|up");
            // Holds a key's or a button's number; the two share Code, and What tells them apart.
            std::optional<std::uint8_t> code;
            if (kind == "key") {
                if (const auto k = KeyNamed(f[2])) code = static_cast<std::uint8_t>(*k);
            } else if (const auto p = PadNamed(f[2])) {
                code = static_cast<std::uint8_t>(*p);
            }
            if (!code) return fail("unknown " + std::string(kind) + " name '" + std::string(f[2]) + "'");
            if (f[3] != "down" && f[3] != "up") return fail("expected down or up, not '" + std::string(f[3]) + "'");
            e.Code = *code;
            const bool down = f[3] == "down";
            e.What = kind == "key" ? (down ? ScriptEvent::KeyDown : ScriptEvent::KeyUp)
                                   : (down ? ScriptEvent::PadDown : ScriptEvent::PadUp);
        } else if (kind == "axis") {
            if (f.size() != 4 || (f[2] != "X" && f[2] != "Y")) return fail("expected: TICK axis X|Y VALUE");
            e.What = ScriptEvent::Axis;
            e.Code = f[2] == "X" ? 0 : 1;
            if (!toDouble(f[3], e.X) || e.X < -1 || e.X > 1) return fail("an axis value lies between -1 and 1");
        } else if (kind == "mouse" || kind == "touch") {
            if (f.size() != 4) return fail("expected: TICK " + std::string(kind) + " X Y");
            e.What = kind == "mouse" ? ScriptEvent::Mouse : ScriptEvent::Touch;
            if (!toDouble(f[2], e.X) || !toDouble(f[3], e.Y)) return fail("positions are numbers");
        } else if (kind == "click") {
            if (f.size() != 2) return fail("expected: TICK click");
            e.What = ScriptEvent::Click;
        } else if (kind == "dsw") {
            std::int64_t v = 0;
            if (f.size() != 3 || !toInt(f[2], v) || v < 0 || v > 255) return fail("expected: TICK dsw 0-255");
            e.What = ScriptEvent::DSW0;
            e.Code = static_cast<std::uint8_t>(v);
        } else if (kind == "view") {
            if (f.size() != 3 || !ViewNamed(f[2]))
                return fail("expected: TICK view landscape|classic");
            e.What = ScriptEvent::View;
            e.Code = static_cast<std::uint8_t>(*ViewNamed(f[2]));
        } else if (kind == "plus") {
            if (f.size() != 3 || (f[2] != "on" && f[2] != "off")) return fail("expected: TICK plus on|off");
            e.What = ScriptEvent::Plus;
            e.Code = f[2] == "on" ? 1 : 0;
        } else if (kind == "state") {
            if (f.size() != 3) return fail("expected: TICK state FILE (a name without spaces)");
            e.What = ScriptEvent::State;
            e.Path = std::string(f[2]);
        } else if (kind == "screen") {
            std::int64_t w = 0, h = 0;
            if (f.size() != 4 || !toInt(f[2], w) || !toInt(f[3], h) || w < 1 || h < 1 || w > 65536 || h > 65536)
                return fail("expected: TICK screen WIDTH HEIGHT");
            e.What = ScriptEvent::Screen;
            e.X = static_cast<double>(w);
            e.Y = static_cast<double>(h);
        } else if (kind == "end") {
            if (f.size() != 2) return fail("expected: TICK end");
            // The end line adds no event, it only sets how long the script runs; of several, the
            // latest counts.
            r.End = std::max(r.End, e.Tick);
            continue;
        } else if (kind == "bind") {
            // The shortest form, "10 bind CONTROL keys pads", has five fields and names no key or
            // button. Fewer fields leave a empty, which also keeps f[3] from being read past the
            // end.
            const auto a = f.size() >= 5 ? ControlNamed(f[2]) : std::nullopt;
            if (!a || f[3] != "keys") return fail("expected: TICK bind CONTROL keys [KEY...] pads [BUTTON...]");
            e.What = ScriptEvent::Bind;
            e.Code = static_cast<std::uint8_t>(*a);
            std::size_t i = 4, keys = 0;
            for (; i < f.size() && f[i] != "pads"; i++) {
                const auto k = KeyNamed(f[i]);
                if (!k) return fail("unknown key name '" + std::string(f[i]) + "'");
                if (keys == e.Bound.Keys.size()) return fail("a control has up to 3 keys");
                e.Bound.Keys[keys++] = *k;
            }
            // The key loop ran off the end without meeting the word "pads", which is required even
            // when no button follows.
            if (i == f.size()) return fail("expected: TICK bind CONTROL keys [KEY...] pads [BUTTON...]");
            for (i++; i < f.size(); i++) {
                const auto p = PadNamed(f[i]);
                if (!p) return fail("unknown pad name '" + std::string(f[i]) + "'");
                e.Bound.Pads |= std::uint32_t{1} << static_cast<unsigned>(*p);
            }
        } else {
            return fail("unknown event '" + std::string(kind) + "'");
        }
        r.Events.push_back(e);
    }
    // Events of one tick keep their order in the file: a key's down and up at the same tick would
    // mean something else if swapped.
    std::stable_sort(r.Events.begin(), r.Events.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.Tick < b.Tick; });
    return r;
}

// The read is limited to the largest size a state can have. Either failure names the file in its
// message.
Outcome LoadStateFile(Cabinet& c, const std::filesystem::path& p) {
    const files::ReadResult f = files::ReadFileLimited(p, StateHeaderSize + StateMaxPayload);
    if (!f.Ok()) return {places::UTF8FromPath(p) + ": the file could not be read (" + files::Reason({f.Error, f.Code}) + ")"};
    const StateResult r =
        c.LoadState(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(f.Text.data()), f.Text.size()));
    if (!r.Ok()) return {places::UTF8FromPath(p) + ": " + r.Error};
    return {};
}

// The events must come sorted by tick. With end at -1 the length starts at 0 and the events alone
// set it; with end 20 and a last event at 30 it is 31.
ScriptRun::ScriptRun(std::vector<ScriptEvent> events, std::filesystem::path base, std::int64_t end)
    : base(std::move(base)), length(end + 1), player({}) {
    for (const ScriptEvent& e : events) {
        if (!e.input()) lines.push_back(e);
        length = std::max(length, e.Tick + 1);
    }
    // Moved only now, as the loop above still reads the events. The player gets the other lines
    // too and passes over them.
    player = ScriptPlayer(std::move(events));
}

// Applies every line due up to t, so lines of ticks that were skipped are caught up in order.
Outcome ScriptRun::Before(Cabinet& c, std::int64_t t) {
    for (; next < lines.size() && lines[next].Tick <= t; next++) {
        const ScriptEvent& e = lines[next];
        switch (e.What) {
        case ScriptEvent::DSW0: c.SetSwitches(e.Code); break;
        case ScriptEvent::View: c.SetView(static_cast<View>(e.Code)); break;
        case ScriptEvent::Plus: c.SetPanels(e.Code != 0); break;
        case ScriptEvent::Bind: {
            // One control is set on a copy of the bindings in use, so bindings made by earlier
            // lines carry over.
            Bindings now = c.ControlKeys();
            now.Set(static_cast<Action>(e.Code), e.Bound);
            c.SetControlKeys(now);
            break;
        }
        // The size is only noted for the caller; the cabinet is not told here.
        case ScriptEvent::Screen:
            ScreenW = static_cast<std::int64_t>(e.X);
            ScreenH = static_cast<std::int64_t>(e.Y);
            ScreenGiven = true;
            break;
        case ScriptEvent::State: {
            const std::filesystem::path named = places::PathFromUTF8(e.Path);
            if (Outcome loaded = LoadStateFile(c, named.is_absolute() ? named : base / named); !loaded.Ok()) {
                // The return skips the loop's own step, so without this the next call would try
                // the same file again. Lines after it wait for that call.
                next++;
                return loaded;
            }
            break;
        }
        default: break;
        }
    }
    return {};
}

// Settings and loaded states come first, so the update of the same tick already runs with them. If
// a state fails to load, neither the input nor the cabinet moves on.
ScriptRun::Ticked ScriptRun::Tick(Cabinet& c, Window& win, std::int64_t t) {
    if (Outcome taken = Before(c, t); !taken.Ok()) return {Status::Continue, std::move(taken)};
    return {c.Update(At(t), win), {}};
}

ScriptPlayer::ScriptPlayer(std::vector<ScriptEvent> ev) : events(std::move(ev)) {
    // One pad event anywhere connects the gamepad from the first tick on, not from that event.
    for (const auto& e : events)
        if (e.What == ScriptEvent::PadDown || e.What == ScriptEvent::PadUp || e.What == ScriptEvent::Axis) padSeen = true;
    in.NumPads = padSeen ? 1 : 0;
}

// Presses, clicks and touches last one call, while held keys, buttons, axes and the mouse position
// carry over. A key down and up at tick 5 gives Pressed without Held, the mark of a tap shorter
// than a tick. The result is overwritten by the next call.
const Input& ScriptPlayer::At(std::int64_t t) {
    in.Pressed = {};
    in.Click = false;
    in.NumTouches = 0;
    Gamepad& pad = in.Pads[0];
    pad.Pressed = {};
    for (; next < events.size() && events[next].Tick <= t; next++) {
        const ScriptEvent& e = events[next];
        switch (e.What) {
        case ScriptEvent::KeyDown:
            // A second down without an up between them is no new press.
            if (!in.Held[e.Code]) in.Pressed[e.Code] = true;
            in.Held[e.Code] = true;
            break;
        case ScriptEvent::KeyUp: in.Held[e.Code] = false; break;
        case ScriptEvent::PadDown:
            if (!pad.Buttons[e.Code]) pad.Pressed[e.Code] = true;
            pad.Buttons[e.Code] = true;
            break;
        case ScriptEvent::PadUp: pad.Buttons[e.Code] = false; break;
        case ScriptEvent::Axis: (e.Code == 0 ? pad.X : pad.Y) = e.X; break;
        case ScriptEvent::Mouse: in.Mouse = {e.X, e.Y}; break;
        case ScriptEvent::Click: in.Click = true; break;
        case ScriptEvent::Touch:
            // Touches beyond the array's size are dropped.
            if (in.NumTouches < in.Touches.size()) in.Touches[in.NumTouches++] = {e.X, e.Y};
            break;
        default: break;  // not input: see ApplyScriptLine
        }
    }
    return in;
}

}  // namespace cabinet

namespace cabinet {

// Both cabinets start from the same options and state and differ only in the key, so the first
// differing picture shows its effect. With at 10 and a first difference at tick 13 the result is
// 3; at + limit is the last tick tried.
LatencyResult MeasureLatency(const Options& opt, std::span<const std::uint8_t> state, Key key, std::int64_t at,
                             std::int64_t limit) {
    Options o = opt;
    o.KeepFiles = false;  // a measurement keeps nothing
    o.Rewind = false;
    // The game's own picture: the classic view has no statistics panels,
    // which count a shot the moment the button is seen.
    o.Classic = true;
    o.Plus = false;
    std::array<std::unique_ptr<Cabinet>, 2> cab;
    for (auto& c : cab) {
        NewResult made = New(o, nullptr);
        if (!made.Ok()) return {-1, made.Error};
        c = std::move(made.Cab);
        if (const StateResult loaded = c->LoadState(state); !loaded.Ok()) return {-1, loaded.Error};
    }
    HeadlessWindow win;
    const Input idle;
    Input down;
    const auto k = static_cast<std::size_t>(key);
    down.Held[k] = true;
    for (std::int64_t t = 0; t <= at + limit; t++) {
        Input pushed = down;
        // The press is an edge at one tick only, while the key stays held until the end.
        pushed.Pressed[k] = t == at;
        (void)cab[0]->Update(idle, win);
        (void)cab[1]->Update(t < at ? idle : pushed, win);
        // Both drawn the same way (the runner's window size), compared whole.
        const Picture a = cab[0]->Draw(1278, 720), b = cab[1]->Draw(1278, 720);
        // Pictures before the push are not compared; a difference at the very tick of the push
        // counts as 0.
        if (t >= at && a.Canvas->Pix != b.Canvas->Pix) return {t - at, {}};
    }
    return {};
}

}  // namespace cabinet
