// A script's file read, its input turned into ticks, and its other lines
// taken by the cabinet before the tick they belong to.
#include <algorithm>
#include <utility>

#include "cabinet/cabinet.h"
#include "cabinet/controls.h"
#include "places/places.h"
#include "files/files.h"
#include "script/script.h"

namespace script {

FileResult Read(const std::filesystem::path& path) {
    FileResult r;
    files::ReadResult read = files::ReadFileLimited(path, MaxBytes);
    if (read.Error == files::FileError::TooLarge) {
        r.Unreadable = "larger than " + std::to_string(MaxBytes >> 20) + " MiB";
        return r;
    }
    if (!read.Ok()) {
        r.Unreadable = files::Reason({read.Error, read.Code});
        return r;
    }
    r.Text = std::move(read.Text);
    r.Script = Parse(r.Text);
    return r;
}

cabinet::Outcome LoadStateFile(cabinet::Cabinet& c, const std::filesystem::path& p) {
    const files::ReadResult f = files::ReadFileLimited(p, cabinet::StateHeaderSize + cabinet::StateMaxPayload);
    if (!f.Ok())
        return {places::UTF8FromPath(p) + ": the file could not be read (" + files::Reason({f.Error, f.Code}) + ")"};
    const cabinet::StateResult r =
        c.LoadState(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(f.Text.data()), f.Text.size()));
    if (!r.Ok()) return {places::UTF8FromPath(p) + ": " + r.Error};
    return {};
}

Replay::Replay(std::vector<Event> events, std::filesystem::path base, std::int64_t end)
    : base(std::move(base)), length(end + 1), player({}) {
    // The length covers the later of the end line and the last event: events up to tick 40 with an
    // end line at 59 give 60, without one (end is -1) 41, and neither events nor an end line give
    // 0. The lines that are not input are copied out here, before the move below takes the events
    // away.
    for (const Event& e : events) {
        if (!e.Input()) lines.push_back(e);
        length = std::max(length, e.Tick + 1);
    }
    player = Player(std::move(events));
}

cabinet::Outcome Replay::Before(cabinet::Cabinet& c, std::int64_t t) {
    // next stays where the last call left it, so a line is taken once, and the lines of ticks that
    // were passed over are caught up in order.
    for (; next < lines.size() && lines[next].Tick <= t; next++) {
        const Event& e = lines[next];
        switch (e.What) {
        case Event::DSW0: c.SetSwitches(e.Code); break;
        case Event::View: c.SetView(static_cast<cabinet::View>(e.Code)); break;
        case Event::Plus: c.SetPanels(e.Code != 0); break;
        case Event::Bind: {
            // The bindings are read, changed and set back whole, so a bind line replaces one
            // control's keys and keeps the others.
            cabinet::Bindings now = c.ControlKeys();
            now.Set(static_cast<cabinet::Action>(e.Code), e.Bound);
            c.SetControlKeys(now);
            break;
        }
        case Event::Screen:
            ScreenW = static_cast<std::int64_t>(e.X);
            ScreenH = static_cast<std::int64_t>(e.Y);
            ScreenGiven = true;
            break;
        case Event::State: {
            const std::filesystem::path named = places::PathFromUTF8(e.Path);
            if (cabinet::Outcome loaded = LoadStateFile(c, named.is_absolute() ? named : base / named);
                !loaded.Ok()) {
                // The return skips the loop's own step; without this the next call would try the
                // same failed state again.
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

Replay::Ticked Replay::Tick(cabinet::Cabinet& c, cabinet::Window& win, std::int64_t t) {
    if (cabinet::Outcome taken = Before(c, t); !taken.Ok()) return {cabinet::Status::Continue, std::move(taken)};
    return {c.Update(At(t), win), {}};
}

Player::Player(std::vector<Event> ev) : events(std::move(ev)) {
    // Whether there is a pad is settled for the whole script in advance: one whose first pad line
    // comes at tick 500 still reports one pad from its first tick.
    for (const auto& e : events)
        if (e.What == Event::PadDown || e.What == Event::PadUp || e.What == Event::Axis) padSeen = true;
    in.NumPads = padSeen ? 1 : 0;
}

// Held keys, pad buttons, axes and the mouse carry over from call to call, while presses, the
// click and touches start afresh. The result is the player's own Input, which the next call
// changes, so copy it to keep a tick's input.
const cabinet::Input& Player::At(std::int64_t t) {
    in.Pressed = {};
    in.Click = false;
    in.NumTouches = 0;
    cabinet::Gamepad& pad = in.Pads[0];
    pad.Pressed = {};
    for (; next < events.size() && events[next].Tick <= t; next++) {
        const Event& e = events[next];
        switch (e.What) {
        case Event::KeyDown:
            // A press needs the key to have been up: a second down while it is held adds none.
            // Down and up within one tick leave Pressed true and Held false, so a short tap still
            // counts.
            if (!in.Held[e.Code]) in.Pressed[e.Code] = true;
            in.Held[e.Code] = true;
            break;
        case Event::KeyUp: in.Held[e.Code] = false; break;
        case Event::PadDown:
            if (!pad.Buttons[e.Code]) pad.Pressed[e.Code] = true;
            pad.Buttons[e.Code] = true;
            break;
        case Event::PadUp: pad.Buttons[e.Code] = false; break;
        case Event::Axis: (e.Code == 0 ? pad.X : pad.Y) = e.X; break;
        case Event::Mouse: in.Mouse = {e.X, e.Y}; break;
        case Event::Click: in.Click = true; break;
        case Event::Touch:
            if (in.NumTouches < in.Touches.size()) in.Touches[in.NumTouches++] = {e.X, e.Y};
            break;
        default: break;  // not input: see Replay::Before
        }
    }
    return in;
}

}  // namespace script
