// Arbitrary text as a sound script. Parsing gives writes in time order, all
// before the end, within the length a script may have, or an error naming a
// line of the text and no writes. What was parsed, written out again in the
// script's own form, parses to the same script: every time is taken exactly.
// Short scripts are rendered, and give only finite samples.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "board/sound_script.h"

namespace {

// Rendered only up to this long: a few frames, so the fuzzer stays fast.
constexpr double renderUpTo = 0.1;

[[noreturn]] void fail(const char* why, const std::string& text = {}) {
    std::fprintf(stderr, "fuzz_sound_script: %s\n%s\n", why, text.c_str());
    std::abort();
}

// The shortest decimal form that reads back as the same number.
std::string decimal(double t) {
    char buf[512];
    const auto r = std::to_chars(buf, buf + sizeof buf, t, std::chars_format::fixed);
    if (r.ec != std::errc{}) fail("a time does not fit the buffer");
    return std::string(buf, r.ptr);
}

std::string encode(const board::SoundScript& s) {
    std::string out;
    for (const board::ScriptWrite& w : s.Writes)
        out += decimal(w.Time) + (w.Reg == board::SoundReg::A ? " A " : " B ") + std::to_string(w.Value) + "\n";
    out += "end " + decimal(s.End) + "\n";
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const board::SoundScriptParse r = board::ParseSoundScript(text);
    if (!r.Ok()) {
        const auto lines = static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n')) + 1;
        if (r.Line < 1 || r.Line > lines) fail("an error that names no line of the text");
        if (!r.Script.Writes.empty()) fail("a failed parse with writes");
        return 0;
    }
    const board::SoundScript& s = r.Script;
    if (!(s.End >= 0 && s.End <= board::SoundScriptMaxSeconds)) fail("the end is out of range", encode(s));
    std::int64_t line = 0;
    double time = 0;
    for (const board::ScriptWrite& w : s.Writes) {
        if (w.Reg != board::SoundReg::A && w.Reg != board::SoundReg::B) fail("a write to no register", encode(s));
        if (w.Line <= line) fail("writes out of line order", encode(s));
        if (!(w.Time >= time && w.Time < s.End)) fail("a write out of time order or after the end", encode(s));
        line = w.Line;
        time = w.Time;
    }

    const std::string again = encode(s);
    const board::SoundScriptParse back = board::ParseSoundScript(again);
    if (!back.Ok()) fail("the script written out again does not parse", again);
    bool same = back.Script.End == s.End && back.Script.Writes.size() == s.Writes.size();
    for (std::size_t i = 0; same && i < s.Writes.size(); i++) {
        const board::ScriptWrite& a = s.Writes[i];
        const board::ScriptWrite& b = back.Script.Writes[i];
        same = a.Time == b.Time && a.Reg == b.Reg && a.Value == b.Value;
    }
    if (!same) fail("the script written out again parses to another", again);

    if (s.End <= renderUpTo) {
        const std::vector<float> samples = board::RenderSoundScript(s);
        if (samples.size() % 2 != 0) fail("the rendering is not stereo", again);
        for (const float x : samples)
            if (!std::isfinite(x)) fail("a sample is not finite", again);
    }
    return 0;
}
