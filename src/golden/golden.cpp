/*
 * Replays an input script on a cabinet and reduces the run to hashes that can be stored as text
 * and compared later. Run takes its settings from the script's header comments, then hashes sound
 * on each tick, the picture at each checkpoint and the video RAM after the last tick. Format and
 * Parse carry those results to and from text, and Compare says where two sets part. All the hashes
 * come from the one hasher, so changing how it takes in bytes invalidates stored results.
 */
#include "golden/golden.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>
#include <sstream>

#include <span>

#include "cabinet/cabinet.h"
#include "script/run.h"
#include "script/script.h"

namespace golden {

namespace {

constexpr std::int64_t every = 60;

// FNV-1a, 64 bits: plain, fast, and the same on every platform.
struct hasher {
    std::uint64_t H = 1469598103934665603ull;
    void Bytes(const std::uint8_t* p, std::size_t n) {
        for (std::size_t i = 0; i < n; i++) H = (H ^ p[i]) * 1099511628211ull;
    }
    void U64(std::uint64_t v) {
        // Takes the low byte first by shifting, so the hash doesn't depend on the host's byte
        // order.
        for (int i = 0; i < 8; i++) H = (H ^ ((v >> (8 * i)) & 0xFF)) * 1099511628211ull;
    }
    void Floats(std::span<const float> v) {
        // Hashes the bit pattern, not the value: 0.0 and -0.0 count as different. Each sample is
        // widened to eight bytes.
        for (const float x : v) U64(std::bit_cast<std::uint32_t>(x));
    }
};

// A whole field as a number in base; false for anything else (a sign, a
// trailing character, a value out of range).
template <class T>
bool number(const std::string& s, T& v, int base = 10) {
    const char* end = s.data() + s.size();
    const auto [p, ec] = std::from_chars(s.data(), end, v, base);
    // An empty field fails in from_chars; the end check rejects leftovers such as the x in "60x".
    return ec == std::errc() && p == end;
}

std::string hex(std::uint64_t v) {
    char b[20];
    // Pads to the 16 digits Parse insists on: 255 becomes 00000000000000ff.
    std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(v));
    return b;
}

}  // namespace

std::uint64_t PictureHash(const video::Image& img) {
    hasher pic;
    // With the size hashed first, a 2x8 and a 4x4 picture holding the same bytes still differ.
    pic.U64(static_cast<std::uint64_t>(img.W));
    pic.U64(static_cast<std::uint64_t>(img.H));
    pic.Bytes(img.Pix.data(), img.Pix.size());
    return pic.H;
}

std::vector<std::filesystem::path> Scripts(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> scripts;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.path().extension() == ".script") scripts.push_back(e.path());
    // Directory iteration has no specified order.
    std::sort(scripts.begin(), scripts.end());
    return scripts;
}

ResultsOr Run(const std::filesystem::path& script, const std::string& archive, const Observer& after,
              std::int64_t runAhead) {
    ResultsOr r;
    Results& out = r.Value;
    script::FileResult read = script::Read(script);
    if (!read.Unreadable.empty()) return {{}, script.string() + ": " + read.Unreadable};
    cabinet::Options opt;
    opt.Paths = {archive};
    opt.KeepFiles = false;
    opt.RunAhead = runAhead;
    std::istringstream lines(read.Text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream f(line);
        std::string hashSign, key, value;
        // The sign must stand apart: "# frames 1800" is read, "#frames 1800" is skipped like any
        // other script line. A repeated key overrides the earlier one.
        if (!(f >> hashSign >> key >> value) || hashSign != "#") continue;
        if (key == "frames" && !number(value, out.Frames)) return {{}, script.string() + ": \"# frames\" needs a number"};
        if (key == "view") opt.Classic = value == "classic";
        if (key == "plus") opt.Plus = value == "on";
    }
    // Frames starts at 0, so a missing header and an explicit 0 both end here.
    if (out.Frames <= 0) return {{}, script.string() + ": no \"# frames N\" line"};
    if (!read.Script.Ok()) return {{}, script.string() + ": " + read.Script.Error};
    // The picture is drawn only at the checkpoints, on the program's window
    // size at start, whatever screen the script names.
    script::Run::Made made =
        script::Run::New(opt, script::Replay(std::move(read.Script.Events), script.parent_path()), {every, false});
    if (!made.Ok()) return {{}, made.Error};
    script::Run& run = *made.R;
    hasher all, stretch;
    const script::Run::Stepped ran = run.Step(out.Frames, [&](const script::TickReport& t) {
        // An empty std::function throws when called, hence the test.
        if (after) after(*t.Cab, t.Ran);
        all.Floats(t.Sound);
        // Added before the checkpoint test, so a checkpoint's own tick closes its stretch: ticks
        // 1-60 go to the first, 61-120 to the second.
        stretch.Floats(t.Sound);
        if (t.Drawn) {
            out.Points.push_back({t.Ran, PictureHash(*t.Drawn->Canvas), stretch.H});
            stretch = {};
        }
        return true;
    });
    if (!ran.Ok()) return {{}, ran.Error};
    // A run cut short would not cover the length the script fixes, so its partial hashes are
    // dropped.
    if (ran.Quit) return {{}, script.string() + ": the run quit"};
    hasher ram;
    // One hasher runs through the pages in order, so swapping two differing pages changes the
    // result.
    for (const auto& page : run.Cab().Machine().VRAM) ram.Bytes(page.data(), page.size());
    out.RAM = ram.H;
    out.Sound = all.H;
    run.Close();
    return r;
}

std::string Format(const std::string& name, const Results& r) {
    std::string s = "# The expected results of " + name +
                    ", written by the golden tool (--update).\n# A change here is a reviewed decision, never a side effect.\n";
    s += "frames " + std::to_string(r.Frames) + "\n";
    s += "ram " + hex(r.RAM) + "\n";
    s += "sound " + hex(r.Sound) + "\n";
    for (const Checkpoint& p : r.Points) s += "at " + std::to_string(p.Tick) + " " + hex(p.Picture) + " " + hex(p.Sound) + "\n";
    return s;
}

ResultsOr Parse(const std::string& text) {
    ResultsOr r;
    Results& out = r.Value;
    std::istringstream lines(text);
    int n = 0;
    for (std::string line; std::getline(lines, line);) {
        // Counts comments and blank lines too, so the number in the error matches the file.
        n++;
        if (line.empty() || line[0] == '#') continue;
        std::istringstream f(line);
        std::string key;
        f >> key;
        bool ok = true;
        auto h = [&](std::uint64_t& v) {
            std::string x;
            // The length is checked because number alone would accept fewer digits. This only ever
            // clears ok, so an earlier failure on the line sticks.
            if (!(f >> x) || x.size() != 16 || !number(x, v, 16)) ok = false;
        };
        std::string word;
        if (key == "frames") {
            ok = static_cast<bool>(f >> word) && number(word, out.Frames);
        } else if (key == "ram") {
            h(out.RAM);
        } else if (key == "sound") {
            h(out.Sound);
        } else if (key == "at") {
            Checkpoint p;
            // This assignment must precede the h calls, or it would overwrite a failure they
            // found.
            ok = static_cast<bool>(f >> word) && number(word, p.Tick);
            h(p.Picture);
            h(p.Sound);
            out.Points.push_back(p);
        } else {
            ok = false;
        }
        if (!ok) return {{}, "line " + std::to_string(n) + " is malformed"};
    }
    return r;
}

std::string Compare(const Results& want, const Results& got) {
    std::string where;
    auto add = [&](const std::string& s) { where += (where.empty() ? "" : ", ") + s; };
    if (want.Frames != got.Frames) add("the length");
    // Only checkpoints both sides have are compared, and only the first difference is named:
    // pictures differing at ticks 120 and 180 give "picture from tick 120".
    for (std::size_t i = 0; i < std::min(want.Points.size(), got.Points.size()); i++) {
        if (want.Points[i].Picture != got.Points[i].Picture) {
            add("picture from tick " + std::to_string(got.Points[i].Tick));
            break;
        }
    }
    for (std::size_t i = 0; i < std::min(want.Points.size(), got.Points.size()); i++) {
        if (want.Points[i].Sound != got.Points[i].Sound) {
            add("sound from the stretch ending at tick " + std::to_string(got.Points[i].Tick));
            break;
        }
    }
    // Catches differences after the last checkpoint, such as ticks 61-100 of a 100-tick run. The
    // search relies on the stretch message above containing the word "sound".
    if (want.Sound != got.Sound && where.find("sound") == std::string::npos) add("sound");
    if (want.RAM != got.RAM) add("RAM at the end");
    if (want.Points.size() != got.Points.size()) add("the number of pictures");
    return where;
}

}  // namespace golden
