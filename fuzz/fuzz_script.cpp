// Arbitrary text as an input script or a recording. Parsing gives events
// in tick order whose values are in range, or an error naming a line of the
// text and no events; and it reads each line on its own: the whole text
// gives the events of its lines taken one by one (sorted by tick), or fails
// on the first line that fails alone, with the same reason. A script that
// parses is played tick by tick: what a tick holds follows its events.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cabinet/controls.h"
#include "cabinet/headless.h"
#include "cabinet/platform.h"
#include "script/script.h"

namespace {

// Ticks played at most: enough for presses, holds and releases to meet.
constexpr std::int64_t maxTicks = 300;

[[noreturn]] void fail(const char* why, std::int64_t tick = -1) {
    std::fprintf(stderr, "fuzz_script: %s (tick %lld)\n", why, static_cast<long long>(tick));
    std::abort();
}

bool same(const script::Event& a, const script::Event& b) {
    const auto eq = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
    return a.Tick == b.Tick && a.What == b.What && a.Code == b.Code && eq(a.X, b.X) && eq(a.Y, b.Y) &&
           a.Path == b.Path && a.Bound == b.Bound;
}

void check(const script::Event& e) {
    using E = script::Event;
    switch (e.What) {
    case E::KeyDown:
    case E::KeyUp:
        if (cabinet::KeyNames[e.Code].empty()) fail("a code that is no key", e.Tick);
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
    case E::Bind:
        if (e.Code >= cabinet::ActionCount) fail("a control out of range", e.Tick);
        for (cabinet::Key k : e.Bound.Keys)
            if (k != cabinet::Key::None && cabinet::NameOf(k).empty()) fail("a bound code that is no key", e.Tick);
        if (e.Bound.Pads >> cabinet::PadButtons != 0) fail("a bound button out of range", e.Tick);
        break;
    case E::Click:
    case E::DSW0: break;
    default: fail("an event of no kind", e.Tick);
    }
}

// The reason without its "line N: ".
std::string_view reason(const std::string& error) {
    const std::size_t colon = error.find(": ");
    if (error.rfind("line ", 0) != 0 || colon == std::string::npos) fail("an error that names no line");
    return std::string_view(error).substr(colon + 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const script::Result r = script::Parse(text);
    if (r.Ok() != r.Error.empty()) fail("an error and its text disagree");
    if (!r.Ok() && !r.Events.empty()) fail("a failed parse with events");

    // Line by line: the events each gives alone, up to the first that fails.
    std::vector<script::Event> lines;
    std::int64_t lineNo = 0;
    for (std::string_view rest = text; !rest.empty();) {
        lineNo++;
        const std::size_t nl = rest.find('\n');
        const script::Result one = script::Parse(rest.substr(0, nl));
        rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
        if (!one.Ok()) {
            if (r.Ok()) fail("a line that fails alone, in a text that parses");
            if (r.Error.rfind("line " + std::to_string(lineNo) + ": ", 0) != 0 || reason(r.Error) != reason(one.Error))
                fail("the text fails elsewhere, or otherwise, than its first failing line");
            return 0;
        }
        if (one.Events.size() > 1) fail("a line with more than one event");
        lines.insert(lines.end(), one.Events.begin(), one.Events.end());
    }
    if (!r.Ok()) fail("a text that fails though every line parses");
    std::stable_sort(lines.begin(), lines.end(),
                     [](const script::Event& a, const script::Event& b) { return a.Tick < b.Tick; });
    if (lines.size() != r.Events.size()) fail("the text and its lines give other numbers of events");
    for (std::size_t i = 0; i < lines.size(); i++) {
        if (!same(lines[i], r.Events[i])) fail("the text and its lines give other events", r.Events[i].Tick);
        if (i > 0 && r.Events[i].Tick < r.Events[i - 1].Tick) fail("events out of tick order", r.Events[i].Tick);
        check(r.Events[i]);
    }

    // Played: a key is held after its last event up to the tick, and pressed
    // in a tick only when it went down in it.
    script::Player play(r.Events);
    std::vector<bool> down(cabinet::KeyCount, false);
    std::size_t next = 0;
    const std::int64_t ticks = std::min(maxTicks, r.Events.empty() ? 0 : r.Events.back().Tick + 2);
    for (std::int64_t t = 0; t < ticks; t++) {
        std::vector<bool> wentDown(cabinet::KeyCount, false);
        for (; next < r.Events.size() && r.Events[next].Tick <= t; next++) {
            const script::Event& e = r.Events[next];
            if (e.What == script::Event::KeyDown) wentDown[e.Code] = true;
            if (e.What == script::Event::KeyDown || e.What == script::Event::KeyUp)
                down[e.Code] = e.What == script::Event::KeyDown;
        }
        const cabinet::Input& in = play.At(t);
        for (std::size_t k = 0; k < cabinet::KeyCount; k++) {
            if (in.Held[k] != down[k]) fail("a key held otherwise than its last event says", t);
            if (in.Pressed[k] && !wentDown[k]) fail("a key pressed that did not go down", t);
        }
        if (in.NumTouches > in.Touches.size()) fail("more touches than there is room for", t);
        if (in.NumPads > 1) fail("more pads than a script has", t);
    }
    return 0;
}
