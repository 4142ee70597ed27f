/*
 * Turns a sound script's text into timed register writes, and plays those writes through a fresh
 * sound section into one stereo sample vector. ParseSoundScript cuts the text into lines and the
 * lines into fields, and stops at the first problem with its line number. RenderSoundScript then
 * steps frame by frame: it hands over the writes due in the frame, advances the sound section and
 * drains the samples. It walks the writes with a single index, so it relies on the time order that
 * the parser enforces.
 */
#include "board/sound_script.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>

#include "board/board.h"
#include "board/sound.h"

namespace board {

// A frame of 0.016384 s gives about 61.035 frames a second, so 48000 * 61.035 / 60 is 48828.125,
// which the cast cuts to 48828. The build stops if the frame rate and ScriptRate drift apart.
static_assert(ScriptRate == static_cast<std::int64_t>(48000 * FrameRate / 60));

namespace {

// No '\n' here, since lines are already cut at it; '\r' counts as blank so that text with CRLF
// line ends parses the same.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The views point into the caller's text and copy nothing, so they are good only as long as that
// text is.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> f;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isSpace(line[i])) i++;
        const std::size_t start = i;
        while (i < line.size() && !isSpace(line[i])) i++;
        // Blanks at the end of a line leave i at the end with nothing after them; the test keeps
        // that from becoming an empty field.
        if (i > start) f.push_back(line.substr(start, i - start));
    }
    return f;
}

// The whole field must be used up: "1.5x" stops at the x and is refused. The fixed format takes no
// exponent, but from_chars still reads "inf" and "nan", hence the check for a finite value.
bool parseTime(std::string_view s, double& t) {
    const char* end = s.data() + s.size();
    const auto r = std::from_chars(s.data(), end, t, std::chars_format::fixed);
    return r.ec == std::errc{} && r.ptr == end && std::isfinite(t) && t >= 0;
}

// "0x1F" gives 31 and "256" is refused. A bare "0x" is too short for the prefix branch, so it is
// read as decimal, stops at the x and fails. v is written only on success.
bool parseByte(std::string_view s, std::uint8_t& v) {
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        base = 16;
    }
    unsigned n = 0;
    const char* end = s.data() + s.size();
    const auto r = std::from_chars(s.data(), end, n, base);
    if (r.ec != std::errc{} || r.ptr != end || n > 255) return false;
    v = static_cast<std::uint8_t>(n);
    return true;
}

std::string text(std::string_view s) { return std::string(s); }

std::string maxText() { return std::to_string(static_cast<std::int64_t>(SoundScriptMaxSeconds)) + " s, the longest script"; }

}  // namespace

SoundScriptParse ParseSoundScript(std::string_view src) {
    SoundScriptParse r;
    bool haveEnd = false;
    std::int64_t endLine = 0;
    std::int64_t lineNo = 0;
    // Empties the script as well, so a caller never gets the writes read before the problem.
    auto fail = [&](std::int64_t line, std::string msg) {
        r.Line = line;
        r.Error = std::move(msg);
        r.Script = {};
        return r;
    };
    while (!src.empty()) {
        lineNo++;
        const std::size_t nl = src.find('\n');
        std::string_view line = src.substr(0, nl);
        src.remove_prefix(nl == std::string_view::npos ? src.size() : nl + 1);
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        const std::vector<std::string_view> f = fields(line);
        if (f.empty()) continue;

        if (f[0] == "end") {
            if (f.size() != 2) return fail(lineNo, "expected \"end TIME\"");
            if (haveEnd) return fail(lineNo, "a second \"end\"");
            // Parsed straight into the result; if the time is refused, fail clears it again.
            if (!parseTime(f[1], r.Script.End)) return fail(lineNo, "bad time \"" + text(f[1]) + "\"");
            if (r.Script.End > SoundScriptMaxSeconds) return fail(lineNo, "the end lies past " + maxText());
            haveEnd = true;
            endLine = lineNo;
            continue;
        }
        if (f.size() != 3) return fail(lineNo, "expected \"TIME A VALUE\", \"TIME B VALUE\" or \"end TIME\"");
        ScriptWrite w;
        w.Line = lineNo;
        if (!parseTime(f[0], w.Time)) return fail(lineNo, "bad time \"" + text(f[0]) + "\"");
        if (w.Time >= SoundScriptMaxSeconds) return fail(lineNo, "a write at or past " + maxText());
        if (f[1] == "A" || f[1] == "a") {
            w.Reg = SoundReg::A;
        } else if (f[1] == "B" || f[1] == "b") {
            w.Reg = SoundReg::B;
        } else {
            return fail(lineNo, "unknown register \"" + text(f[1]) + "\" (A or B)");
        }
        if (!parseByte(f[2], w.Value)) return fail(lineNo, "bad value \"" + text(f[2]) + "\" (0-255 or 0x00-0xFF)");
        // Equal times pass, and such writes keep the order of their lines.
        if (!r.Script.Writes.empty() && w.Time < r.Script.Writes.back().Time)
            return fail(lineNo, "time goes backwards (writes must come in time order)");
        r.Script.Writes.push_back(w);
    }
    // Without an "end" line, a last write at 599 s would give 601 and is held to 600; a script
    // with no writes gets 2 s.
    if (!haveEnd) {
        r.Script.End = std::min((r.Script.Writes.empty() ? 0 : r.Script.Writes.back().Time) + 2, SoundScriptMaxSeconds);
    } else {
        // Checked only now because "end" may stand before or between the writes. The error names
        // the write's line, and a write exactly at the end is refused too.
        for (const ScriptWrite& w : r.Script.Writes)
            if (w.Time >= r.Script.End) return fail(w.Line, "write after the end (line " + std::to_string(endLine) + ")");
    }
    return r;
}

std::vector<float> RenderSoundScript(const SoundScript& s, std::int64_t rate) {
    Sound snd = NewSound();
    snd.SetRate(rate);
    // Rounded up to whole frames: 2 s is 122.07 frames, so 123 are rendered and the result runs
    // slightly past End.
    const auto frames = static_cast<std::int64_t>(std::ceil(s.End / FrameSeconds));
    std::vector<float> all;
    all.reserve(static_cast<std::size_t>(std::max<double>(0, (s.End + 1) * static_cast<double>(rate) * 2)));
    // Room for about a thirtieth of a second in stereo: 3270 values at the default rate, where a
    // frame makes about 1600. The size is not critical, as the drain loop below repeats until
    // nothing is left.
    std::vector<float> buf(static_cast<std::size_t>(std::max<std::int64_t>(rate, 0) / 30 * 2 + 16));
    std::size_t w = 0;
    for (std::int64_t k = 0; k < frames; k++) {
        // Each write goes to the frame it falls in, stamped from that frame's
        // start, as the board stamps the processor's writes.
        const double start = static_cast<double>(k) * FrameSeconds;
        const double next = static_cast<double>(k + 1) * FrameSeconds;
        // w carries on from frame to frame, so each write is delivered once.
        for (; w < s.Writes.size() && s.Writes[w].Time < next; w++) {
            const ScriptWrite& x = s.Writes[w];
            // Guards against rounding in the subtraction, which could put a write slightly outside
            // its frame.
            const double t = std::clamp(x.Time - start, 0.0, FrameSeconds);
            if (x.Reg == SoundReg::A) {
                snd.WriteA(t, x.Value);
            } else {
                snd.WriteB(t, x.Value);
            }
        }
        snd.Advance(FrameSeconds);
        // Emptied after each frame, so samples do not pile up in the sound section during a long
        // script.
        while (snd.Available() > 0) {
            const std::size_t n = snd.Drain(buf);
            all.insert(all.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n));
        }
    }
    return all;
}

}  // namespace board
