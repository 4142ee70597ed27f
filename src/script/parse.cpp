// The script's text into events: one small reader per kind of line, found
// by the line's second word in one table.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <span>

#include "cabinet/controls.h"
#include "cabinet/view.h"
#include "script/script.h"

namespace script {

namespace {

// Splits on spaces, tabs and carriage returns, so a line from a CRLF file reads the same as any
// other. The words are views into line, whose text must outlive them. A blank line gives no words.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) i++;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') j++;
        // After trailing blanks i is already at the end and j equals it; without this test an
        // empty word would be added.
        if (j > i) out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

// The whole word must be the number: "12x" stops at the x and is refused, as is a value too large
// for 64 bits. v may have been written even when the answer is false.
bool toInt(std::string_view s, std::int64_t& v) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && p == s.data() + s.size();
}

// from_chars also reads "inf" and "nan", hence the finite check; callers can then compare ranges
// without thinking of NaN.
bool toDouble(std::string_view s, double& v) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && p == s.data() + s.size() && std::isfinite(v);
}

// A line's words: f[0] the tick, f[1] its kind, then what the kind takes.
using Fields = std::span<const std::string_view>;

// What a reader made of its line: why it is malformed (empty: it is not),
// and whether it is an event (an end line only marks the script's end).
struct lineRead {
    // First member, so a reader's return {"..."} sets the error alone and return {} means success
    // with an event.
    std::string Error;
    bool Event = true;
};

// Serves both key and pad lines: the kind word picks the name table, the wording of the errors and
// which pair of events is used.
lineRead button(Fields f, Event& e, Result&) {
    const std::string kind(f[1]);
    if (f.size() != 4) return {"expected: TICK " + kind + " NAME down|up"};
    std::optional<std::uint8_t> code;
    if (kind == "key") {
        if (const auto k = cabinet::KeyNamed(f[2])) code = static_cast<std::uint8_t>(*k);
    } else if (const auto p = cabinet::PadNamed(f[2])) {
        code = static_cast<std::uint8_t>(*p);
    }
    if (!code) return {"unknown " + kind + " name '" + std::string(f[2]) + "'"};
    if (f[3] != "down" && f[3] != "up") return {"expected down or up, not '" + std::string(f[3]) + "'"};
    e.Code = *code;
    const bool down = f[3] == "down";
    e.What = kind == "key" ? (down ? Event::KeyDown : Event::KeyUp) : (down ? Event::PadDown : Event::PadUp);
    return {};
}

// The value goes into e.X for either axis; Code tells them apart, 0 for X and 1 for Y.
lineRead axis(Fields f, Event& e, Result&) {
    if (f.size() != 4 || (f[2] != "X" && f[2] != "Y")) return {"expected: TICK axis X|Y VALUE"};
    e.What = Event::Axis;
    e.Code = f[2] == "X" ? 0 : 1;
    if (!toDouble(f[3], e.X) || e.X < -1 || e.X > 1) return {"an axis value lies between -1 and 1"};
    return {};
}

lineRead position(Fields f, Event& e, Result&) {
    if (f.size() != 4) return {"expected: TICK " + std::string(f[1]) + " X Y"};
    e.What = f[1] == "mouse" ? Event::Mouse : Event::Touch;
    if (!toDouble(f[2], e.X) || !toDouble(f[3], e.Y)) return {"positions are numbers"};
    return {};
}

lineRead click(Fields f, Event& e, Result&) {
    if (f.size() != 2) return {"expected: TICK click"};
    e.What = Event::Click;
    return {};
}

// The range is checked on the wide integer before narrowing to a byte, where 256 would turn into
// 0.
lineRead dsw(Fields f, Event& e, Result&) {
    std::int64_t v = 0;
    if (f.size() != 3 || !toInt(f[2], v) || v < 0 || v > 255) return {"expected: TICK dsw 0-255"};
    e.What = Event::DSW0;
    e.Code = static_cast<std::uint8_t>(v);
    return {};
}

// A wrong word count and an unknown view name both end as nullopt, so one message covers them.
lineRead view(Fields f, Event& e, Result&) {
    const std::optional<cabinet::View> v = f.size() == 3 ? cabinet::ViewNamed(f[2]) : std::nullopt;
    if (!v) return {"expected: TICK view landscape|classic"};
    e.What = Event::View;
    e.Code = static_cast<std::uint8_t>(*v);
    return {};
}

lineRead plus(Fields f, Event& e, Result&) {
    if (f.size() != 3 || (f[2] != "on" && f[2] != "off")) return {"expected: TICK plus on|off"};
    e.What = Event::Plus;
    e.Code = f[2] == "on" ? 1 : 0;
    return {};
}

// Only notes the name; the file is not opened here. The name cannot hold a '#' either, as readLine
// cuts the line there first.
lineRead state(Fields f, Event& e, Result&) {
    if (f.size() != 3) return {"expected: TICK state FILE (a name without spaces)"};
    e.What = Event::State;
    e.Path = std::string(f[2]);
    return {};
}

// Read as integers, so "640.5" is refused, then carried in X and Y; whole numbers this small are
// exact in a double.
lineRead screen(Fields f, Event& e, Result&) {
    std::int64_t w = 0, h = 0;
    if (f.size() != 4 || !toInt(f[2], w) || !toInt(f[3], h) || w < 1 || h < 1 || w > 65536 || h > 65536)
        return {"expected: TICK screen WIDTH HEIGHT"};
    e.What = Event::Screen;
    e.X = static_cast<double>(w);
    e.Y = static_cast<double>(h);
    return {};
}

// With several end lines the greatest tick counts. Events written after that tick are still kept.
lineRead end(Fields f, Event& e, Result& r) {
    if (f.size() != 2) return {"expected: TICK end"};
    r.End = std::max(r.End, e.Tick);
    return {{}, false};
}

// Five words are the shortest form, with both lists empty: TICK bind CONTROL keys pads. Keys start
// at f[4] and run up to the word "pads"; the rest are pad buttons.
lineRead bind(Fields f, Event& e, Result&) {
    constexpr const char* form = "expected: TICK bind CONTROL keys [KEY...] pads [BUTTON...]";
    const auto a = f.size() >= 5 ? cabinet::ControlNamed(f[2]) : std::nullopt;
    if (!a || f[3] != "keys") return {form};
    e.What = Event::Bind;
    e.Code = static_cast<std::uint8_t>(*a);
    std::size_t i = 4, keys = 0;
    for (; i < f.size() && f[i] != "pads"; i++) {
        const auto k = cabinet::KeyNamed(f[i]);
        if (!k) return {"unknown key name '" + std::string(f[i]) + "'"};
        // Tested before the write, so a key too many is an error and never lands past the array.
        if (keys == e.Bound.Keys.size()) return {"a control has up to 3 keys"};
        e.Bound.Keys[keys++] = *k;
    }
    // The loop ran out of words without meeting "pads", which is required even when no button
    // follows.
    if (i == f.size()) return {form};
    for (i++; i < f.size(); i++) {
        const auto p = cabinet::PadNamed(f[i]);
        if (!p) return {"unknown pad name '" + std::string(f[i]) + "'"};
        // One bit per button, so naming a button twice changes nothing.
        e.Bound.Pads |= std::uint32_t{1} << static_cast<unsigned>(*p);
    }
    return {};
}

struct lineKind {
    std::string_view Name;
    lineRead (*Read)(Fields f, Event& e, Result& r);
};

// Names match whole and in this exact case. A new kind of line needs a reader and a row here.
constexpr lineKind lineKinds[] = {
    {"key", button},  {"pad", button}, {"axis", axis},   {"mouse", position}, {"touch", position},
    {"click", click}, {"dsw", dsw},    {"view", view},   {"plus", plus},      {"state", state},
    {"screen", screen}, {"end", end},  {"bind", bind},
};

// One line's event into r; why the line is malformed otherwise (empty: it
// is not, or it holds nothing but blanks and a comment).
std::string readLine(std::string_view line, Result& r) {
    // Cut before splitting, so a comment may follow an event, and a recording's heading line reads
    // as blank.
    if (const auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    const std::vector<std::string_view> f = fields(line);
    if (f.empty()) return {};
    Event e;
    if (!toInt(f[0], e.Tick) || e.Tick < 0) return "the tick must be a whole number from 0 up";
    if (f.size() < 2) return "an event is missing after the tick";
    const auto kind = std::find_if(std::begin(lineKinds), std::end(lineKinds),
                                   [&](const lineKind& k) { return k.Name == f[1]; });
    if (kind == std::end(lineKinds)) return "unknown event '" + std::string(f[1]) + "'";
    // e.Tick is already set here, which the end reader relies on. After an error e is simply
    // dropped.
    lineRead read = kind->Read(f, e, r);
    if (read.Error.empty() && read.Event) r.Events.push_back(std::move(e));
    return std::move(read.Error);
}

}  // namespace

// The number of ticks to run: ticks count from 0, so a last tick of 9 gives 10. Events.back() is
// the latest only because Parse sorts them. At the largest 64-bit value the tick itself is
// returned, since adding one would overflow.
std::int64_t Result::Length() const {
    std::int64_t last = End;
    if (!Events.empty()) last = std::max(last, Events.back().Tick);
    if (last < 0) return 0;
    return last < std::numeric_limits<std::int64_t>::max() ? last + 1 : last;
}

// Only a recording is held to having an end line; a script written by hand may stop anywhere. End
// is 0 or more once an end line has been read.
std::string Result::CutOff() const {
    if (!Recording || End >= 0) return {};
    const std::int64_t at = Events.empty() ? 0 : Events.back().Tick;
    return "recording ends without its end line (cut off at tick " + std::to_string(at) + ")";
}

Result Parse(std::string_view text) {
    Result r;
    const std::string_view first = text.substr(0, text.find('\n'));
    r.Recording = first.starts_with("# quelbar ") && first.find(" recording") != std::string_view::npos;
    for (std::int64_t lineNo = 1; !text.empty(); lineNo++) {
        const std::size_t nl = text.find('\n');
        const std::string_view line = text.substr(0, nl);
        // A newline at the very end leaves empty text, so no extra line is read after it.
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        if (std::string why = readLine(line, r); !why.empty()) {
            // The first malformed line stops the reading, and no events from earlier lines are
            // left to be played by mistake.
            r.Events.clear();
            r.Error = "line " + std::to_string(lineNo) + ": " + why;
            return r;
        }
    }
    // Lines may come in any tick order. The sort must be stable: a tap within one tick is a down
    // and an up with equal ticks, and swapping them would lose the press.
    std::stable_sort(r.Events.begin(), r.Events.end(), [](const Event& a, const Event& b) { return a.Tick < b.Tick; });
    return r;
}

}  // namespace script
