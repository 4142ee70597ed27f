// Arbitrary text as an input script or a recording. Parsing gives events
// in tick order whose values are in range, or an error naming a line of the
// text and no events. A script that parses is played tick by tick, and what
// it played is recorded as the program records a session: the recording
// must parse and replay the same input at every tick.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cabinet/cabinet.h"
#include "cabinet/headless.h"
#include "cabinet/record.h"
#include "files/files.h"
#include "romset.h"
#include "tempfile.h"

namespace {

// Ticks played at most: enough for presses, holds and releases to meet.
constexpr std::int64_t maxTicks = 300;
constexpr std::int64_t screenW = 1278, screenH = 720;

[[noreturn]] void fail(const char* why, std::int64_t tick = -1) {
    std::fprintf(stderr, "fuzz_script: %s (tick %lld)\n", why, static_cast<long long>(tick));
    std::abort();
}

// The keys a recording leaves out, as their work is outside the run (state
// files, slots, screenshots): a replay cannot show them.
bool leftOut(std::size_t k) {
    using cabinet::Key;
    for (const Key x : {Key::F5, Key::F6, Key::F9, Key::F12})
        if (k == static_cast<std::size_t>(x)) return true;
    return false;
}

bool samePoint(const cabinet::Point& a, const cabinet::Point& b) { return a.X == b.X && a.Y == b.Y; }

// What a replay of a recording must give again.
bool same(const cabinet::Input& a, const cabinet::Input& b) {
    for (std::size_t k = 0; k < cabinet::KeyCount; k++)
        if (!leftOut(k) && (a.Held[k] != b.Held[k] || a.Pressed[k] != b.Pressed[k])) return false;
    if (!samePoint(a.Mouse, b.Mouse) || a.Click != b.Click || a.NumTouches != b.NumTouches) return false;
    for (std::size_t i = 0; i < std::min(a.NumTouches, a.Touches.size()); i++)
        if (!samePoint(a.Touches[i], b.Touches[i])) return false;
    return cabinet::CombinedPad(a).Buttons == cabinet::CombinedPad(b).Buttons;
}

void check(const cabinet::ScriptEvent& e) {
    using E = cabinet::ScriptEvent;
    switch (e.What) {
    case E::KeyDown:
    case E::KeyUp:
        if (e.Code >= cabinet::KeyCount) fail("a key out of range", e.Tick);
        break;
    case E::PadDown:
    case E::PadUp:
        if (e.Code >= cabinet::PadButtons) fail("a pad button out of range", e.Tick);
        break;
    case E::Axis:
        if (e.Code > 1 || !(e.X >= -1 && e.X <= 1)) fail("an axis out of range", e.Tick);
        break;
    case E::Mouse:
    case E::Touch:
        if (!std::isfinite(e.X) || !std::isfinite(e.Y)) fail("a position that is not a number", e.Tick);
        break;
    case E::View:
    case E::Plus:
        if (e.Code > 1) fail("a view or panels value out of range", e.Tick);
        break;
    case E::State:
        if (e.Path.empty() || e.Path.find_first_of(" \t\r\n#") != std::string::npos) fail("a state name with a gap", e.Tick);
        break;
    case E::Screen:
        if (!(e.X >= 1 && e.X <= 65536 && e.Y >= 1 && e.Y <= 65536)) fail("a screen size out of range", e.Tick);
        break;
    case E::Click:
    case E::DSW0: break;
    default: fail("an event of no kind", e.Tick);
    }
}

struct fixture {
    std::unique_ptr<cabinet::Cabinet> cab = fuzzio::NewCabinet();  // for the recording's header
    fuzzio::ScratchFile recording;
    std::vector<cabinet::Input> played;
};

fixture& shared() {
    static fixture f;
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const cabinet::ScriptResult r = cabinet::ParseScript(text);
    if (!r.Ok()) {
        if (!r.Events.empty()) fail("a failed parse with events");
        const auto lines = static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n')) + 1;
        long long line = 0;
        if (std::sscanf(r.Error.c_str(), "line %lld: ", &line) != 1 || line < 1 || line > lines)
            fail("an error that names no line of the text");
        return 0;
    }
    std::int64_t last = -1;
    for (const cabinet::ScriptEvent& e : r.Events) {
        if (e.Tick < last) fail("events out of tick order", e.Tick);
        last = e.Tick;
        check(e);
    }

    fixture& fx = shared();
    const std::int64_t ticks = std::min(maxTicks, last + 2);
    cabinet::Recorder rec;
    if (!rec.Open(fx.recording.Path(), *fx.cab).Ok()) fail("the recording cannot be opened");
    fx.played.clear();
    cabinet::ScriptPlayer play(r.Events);
    for (std::int64_t t = 0; t < ticks; t++) {
        const cabinet::Input& in = play.At(t);
        rec.Tick(t, in, screenW, screenH);
        fx.played.push_back(in);
    }
    if (!rec.Close().Ok()) fail("the recording could not be written");

    const files::ReadResult f = files::ReadFileLimited(fx.recording.Path());
    if (!f.Ok()) fail("the recording cannot be read");
    const cabinet::ScriptResult back = cabinet::ParseScript(f.Text);
    if (!back.Ok()) {
        std::fprintf(stderr, "%s\n%s\n", back.Error.c_str(), f.Text.c_str());
        fail("the recording does not parse");
    }
    cabinet::ScriptPlayer replay(back.Events);
    for (std::int64_t t = 0; t < ticks; t++) {
        if (!same(fx.played[static_cast<std::size_t>(t)], replay.At(t))) {
            std::fprintf(stderr, "%s\n", f.Text.c_str());
            fail("the recording replays other input", t);
        }
    }
    return 0;
}
