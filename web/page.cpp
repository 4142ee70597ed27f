// The cabinet in a browser page: the page's platform layer. The page's script
// (quelbar.js) owns the events, the clock, the canvas and the audio worklet,
// and calls in here: the archive's deflated entries to inflate before the
// start, the keys as they come, one call a display frame with the time, and
// the sound the worklet has room for. Everything here runs on the page's one
// thread. The ticks follow the clock (app::Pacer), not the count of display
// frames, so that a 120 or 144 Hz display does not run the game faster; the
// sound goes through the cabinet's ring and rate control as on the desktop,
// the worklet standing for the device.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/loop.h"
#include "assets/assets.h"
#include "assets/inflated.h"
#include "assets/zip.h"
#include "cabinet/bindings.h"
#include "cabinet/cabinet.h"
#include "cabinet/platform.h"
#include "cabinet/ring.h"
#include "files/files.h"
#include "golden/golden.h"
#include "speed/speed.h"
#include "web/keymap.h"

namespace {

// The largest logical screen the picture is composed for: the page shows
// the canvas at its own size, scaled by the browser.
constexpr std::int64_t screenW = 4096, screenH = 4096;

// Full screen is the page's to switch: the browser allows it only soon
// after the player's gesture, so the cabinet's request is kept for the page
// to carry out right after the tick that made it (qb_fullscreen_asked); the
// page tells what the browser did (qb_fullscreen_is).
class PageWindow final : public cabinet::Window {
public:
    bool Full = false;
    int Asked = -1;  // 1 on, 0 off, -1 nothing asked
    bool FullScreen() const override { return Full; }
    cabinet::Outcome SetFullScreen(bool on) override {
        Asked = on ? 1 : 0;
        return {};
    }
    void SetCursorVisible(bool) override {}
};

// The audio worklet stands for the device: the page asks for the frames it
// has room for (qb_sound), at the rate of its AudioContext.
class PageAudio final : public cabinet::AudioOut {
public:
    std::int64_t Rate = 48000;  // the AudioContext's, told by the page
    cabinet::Ring* Ring = nullptr;

    cabinet::AudioOpened Open(std::int64_t) override { return {Rate, {}}; }
    cabinet::Outcome Start(cabinet::Ring& ring, std::int64_t) override {
        Ring = &ring;
        return {};
    }
    void Stop() override { Ring = nullptr; }
};

struct entry {
    std::uint32_t At = 0, Packed = 0, Size = 0;
};

struct page {
    PageWindow Win;
    std::array<PageAudio, 2> Audio;  // the running cabinet's, and one for the next
    int Live = 0;
    std::unique_ptr<cabinet::Cabinet> Cab;
    std::string Archive;
    std::string Text;             // the last error or answer, for the page to read
    app::Pacer Clock{1000000, 60, 5};
    app::InputLatch Latch;
    cabinet::Input In;
    std::vector<entry> Entries;   // the deflated entries of the archive listed last
    std::vector<std::uint8_t> Sound;  // 16-bit stereo for the worklet
    cabinet::Painter Painter;     // the canvas's pixels as the browser takes them
    std::int64_t Ticks = 0;
    bool Quit = false;
    cabinet::Picture Shown;       // the last picture composed: where the canvas lies on the logical screen
    std::array<cabinet::Key, cabinet::ActionCount> TouchKeys{};  // the key each touch control holds down
};

page& the() {
    static page p;
    return p;
}

std::int64_t micros(double ms) { return static_cast<std::int64_t>(std::llround(ms * 1000.0)); }

}  // namespace

extern "C" {

// Lists the deflated entries of the archive at path that loading a set
// reads: their number, or -1 when it is not an archive that can be read
// (the start then says why). Nothing else is inflated, so that a crafted
// archive cannot make the page inflate gigabytes.
EMSCRIPTEN_KEEPALIVE int qb_list(const char* path) {
    page& p = the();
    p.Entries.clear();
    assets::FileSource src(path);
    if (!src.Ok()) return -1;
    assets::ZipReader zip;
    if (zip.Open(src) != assets::ZipError::None) return -1;
    assets::ZipEntry e;
    while (zip.Next(e)) {
        std::uint64_t at = 0;
        if (e.Method != 8 || !assets::ReadsEntry(e.Name, e.Size) || e.Packed > 0x7FFFFFFF || !zip.DataAt(e, at))
            continue;
        p.Entries.push_back({static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(e.Packed),
                             static_cast<std::uint32_t>(e.Size)});
    }
    return static_cast<int>(p.Entries.size());
}

// Entry i of the list: {offset of its data, packed size, size}.
EMSCRIPTEN_KEEPALIVE const std::uint32_t* qb_entry(int i) {
    page& p = the();
    if (i < 0 || static_cast<std::size_t>(i) >= p.Entries.size()) return nullptr;
    return &p.Entries[static_cast<std::size_t>(i)].At;
}

// What the page inflated packed to.
EMSCRIPTEN_KEEPALIVE void qb_inflated(const std::uint8_t* packed, int packedLen, const std::uint8_t* data, int dataLen) {
    assets::KeepInflated({packed, static_cast<std::size_t>(packedLen)}, {data, static_cast<std::size_t>(dataLen)});
}

EMSCRIPTEN_KEEPALIVE void qb_forget_inflated() { assets::ForgetInflated(); }

// Builds the cabinet on the archive at path, its files kept in configDir,
// sound at rate frames a second. 1 when it runs; 0 with the problem's text
// (qb_text) as the desktop shows it.
EMSCRIPTEN_KEEPALIVE int qb_start(const char* path, const char* configDir, int rate, int classic) {
    page& p = the();
    cabinet::Options opt;
    opt.Classic = classic != 0;  // a portrait screen, and no view of the player's kept
    opt.Paths = {path};
    opt.ConfigDir = configDir;
    opt.Embedded = true;  // the page cannot close its tab
    opt.PadQuit = false;
    // The browser's console is the page's log.
    opt.Log = [](cabinet::LogLevel level, std::string_view text) {
        const int kind = level == cabinet::LogLevel::Error     ? EM_LOG_ERROR
                         : level == cabinet::LogLevel::Warning ? EM_LOG_WARN
                                                               : EM_LOG_INFO;
        emscripten_log(EM_LOG_CONSOLE | kind, "quelbar: %.*s", static_cast<int>(text.size()), text.data());
    };
    // The new cabinet gets the output the running one does not use: a set
    // that cannot be played changes nothing, the run before goes on.
    PageAudio& next = p.Audio[1 - p.Live];
    next.Rate = rate > 0 ? rate : 48000;
    next.Ring = nullptr;
    // The new cabinet reads the statistics from the file: what the running
    // one has counted since its last save goes there first, or the new one
    // would show less until the page is loaded again.
    if (p.Cab) {
        p.Cab->Save();
        p.Cab->Flush();
    }
    auto made = cabinet::New(opt, &next);
    if (!made.Ok()) {
        p.Text = made.Error;
        return 0;
    }
    if (p.Cab) p.Cab->Close();
    p.Cab = std::move(made.Cab);
    p.Live = 1 - p.Live;
    p.Archive = path;
    p.Text = made.Notice;
    p.Quit = false;
    return 1;
}

EMSCRIPTEN_KEEPALIVE const char* qb_text() { return the().Text.c_str(); }

// A key by its KeyboardEvent.code; 1 when the cabinet knows it (the page
// then keeps the browser from acting on it).
EMSCRIPTEN_KEEPALIVE int qb_key(const char* code, int down, int repeat) {
    const auto k = web::KeyForCode(code);
    if (!k) return 0;
    if (down) the().Latch.KeyDown(*k, repeat != 0);
    else the().Latch.KeyUp(*k);
    return 1;
}

// A touch control by the control's name, down or up: it holds the first
// key the player has for the control (their own, or the default), so that
// the touch controls follow the controls screen. The key let go is the one
// pressed, whatever was bound in between.
EMSCRIPTEN_KEEPALIVE int qb_control(const char* name, int down) {
    page& p = the();
    const std::optional<cabinet::Action> a = cabinet::ControlNamed(name);
    if (!a || !p.Cab) return 0;
    cabinet::Key& held = p.TouchKeys[static_cast<std::size_t>(*a)];
    if (!down) {
        if (held != cabinet::Key::None) p.Latch.KeyUp(held);
        held = cabinet::Key::None;
        return 1;
    }
    for (const cabinet::Key k : p.Cab->ControlKeys().Of(*a).Keys) {
        if (k == cabinet::Key::None) continue;
        held = k;
        p.Latch.KeyDown(k, false);
        return 1;
    }
    return 0;  // the control has no key: the player moved them all away
}

// The pointer at (x, y) in the canvas's pixels, as the page shows it;
// down: the left button went down there.
EMSCRIPTEN_KEEPALIVE void qb_pointer(double x, double y, int down) {
    page& p = the();
    if (p.Shown.Canvas == nullptr) return;
    const cabinet::Point s = p.Shown.ToScreen({x, y});
    p.Latch.MouseMove(s.X, s.Y);
    if (down) p.Latch.MouseDown();
}

// A touch that began at (x, y) in the canvas's pixels. The switch screen
// takes touches; the landscape view's button that opens it takes the
// pointer's clicks only, so with the screen closed a tap is that click,
// where the finger is.
EMSCRIPTEN_KEEPALIVE void qb_touch(double x, double y) {
    page& p = the();
    if (p.Shown.Canvas == nullptr || !p.Cab) return;
    const cabinet::Point s = p.Shown.ToScreen({x, y});
    if (p.Cab->Now().Dips) {
        p.Latch.Touch(s.X, s.Y);
        return;
    }
    p.Latch.MouseMove(s.X, s.Y);
    p.Latch.MouseDown();
}

// What the cabinet asked of full screen since the last call: 1 on, 0 off,
// -1 nothing.
EMSCRIPTEN_KEEPALIVE int qb_fullscreen_asked() {
    page& p = the();
    const int a = p.Win.Asked;
    p.Win.Asked = -1;
    return a;
}
// The page is (on) or is not in full screen now.
EMSCRIPTEN_KEEPALIVE void qb_fullscreen_is(int on) { the().Win.Full = on != 0; }

// The browser's gamepads with the standard mapping, in its order: the
// pad-th has the buttons of bits pressed (bit i: the standard button i,
// which is the cabinet's numbering), its triggers' travel lt and rt, 0 to 1,
// and its left stick at (x, y), -1 to 1, down positive. A button down since
// the last poll is latched as a press, so that a tap between two ticks
// still reaches one. count: the pads there.
EMSCRIPTEN_KEEPALIVE void qb_pad(int pad, std::uint32_t bits, double x, double y, double lt, double rt) {
    page& p = the();
    if (pad < 0 || static_cast<std::size_t>(pad) >= p.In.Pads.size()) return;
    const auto i = static_cast<std::size_t>(pad);
    cabinet::Gamepad& g = p.In.Pads[i];
    const std::array<bool, cabinet::PadButtons> before = g.Buttons;
    for (std::size_t b = 0; b < cabinet::PadButtons; b++) g.Buttons[b] = (bits >> b & 1) != 0;
    g.Buttons[static_cast<std::size_t>(cabinet::Pad::LT)] |= app::TriggerDown(lt);
    g.Buttons[static_cast<std::size_t>(cabinet::Pad::RT)] |= app::TriggerDown(rt);
    p.Latch.PadSeen(i, before, g.Buttons);
    g.X = std::isfinite(x) ? std::clamp(x, -1.0, 1.0) : 0;
    g.Y = std::isfinite(y) ? std::clamp(y, -1.0, 1.0) : 0;
}
EMSCRIPTEN_KEEPALIVE void qb_pads(int count) {
    page& p = the();
    const std::size_t n = std::min<std::size_t>(count > 0 ? static_cast<std::size_t>(count) : 0, p.In.Pads.size());
    for (std::size_t i = n; i < p.In.Pads.size(); i++) p.In.Pads[i] = {};
    p.In.NumPads = n;
}

// The page lost the keyboard (another window, a hidden tab).
EMSCRIPTEN_KEEPALIVE void qb_release_keys() { the().Latch.ReleaseAll(); }

// The clock starts (again) at nowMs: after the start, and after a spell
// hidden, so that the machine neither races to catch up nor jumps.
EMSCRIPTEN_KEEPALIVE void qb_clock(double nowMs) { the().Clock.Start(micros(nowMs)); }

// One display frame at nowMs: the ticks due by then. Returns how many ran,
// -1 when the run ended.
EMSCRIPTEN_KEEPALIVE int qb_frame(double nowMs) {
    page& p = the();
    if (!p.Cab || p.Quit) return -1;
    const std::int64_t due = p.Clock.Advance(micros(nowMs));
    for (std::int64_t i = 0; i < due; i++) {
        p.Latch.Take(p.In);
        if (p.Cab->Update(p.In, p.Win) == cabinet::Status::Quit) {
            p.Quit = true;
            return -1;
        }
        p.Ticks++;
    }
    return static_cast<int>(due);
}

// The picture: composes it and returns its RGBA pixels, rows without gaps;
// its size is at qb_width and qb_height until the next call.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* qb_picture() {
    page& p = the();
    if (!p.Cab) return nullptr;
    p.Shown = p.Cab->Draw(screenW, screenH);
    const video::Image& cv = *p.Shown.Canvas;
    return p.Painter.Paint(p.Shown.Unscaled(), cv.W, cv.H).Pix.data();
}
EMSCRIPTEN_KEEPALIVE int qb_width() {
    const cabinet::Picture& s = the().Shown;
    return s.Canvas ? static_cast<int>(s.Canvas->W) : 0;
}
EMSCRIPTEN_KEEPALIVE int qb_height() {
    const cabinet::Picture& s = the().Shown;
    return s.Canvas ? static_cast<int>(s.Canvas->H) : 0;
}

// Up to frames stereo frames of 16-bit sound for the worklet, silence where
// the ring runs dry (as a device would get); the bytes at qb_sound_bytes.
EMSCRIPTEN_KEEPALIVE int qb_sound(int frames) {
    page& p = the();
    cabinet::Ring* ring = p.Audio[p.Live].Ring;
    if (!ring || frames <= 0) return 0;
    p.Sound.resize(static_cast<std::size_t>(frames) * 4);
    return static_cast<int>(ring->Read(p.Sound) / 4);
}
EMSCRIPTEN_KEEPALIVE const std::uint8_t* qb_sound_bytes() { return the().Sound.data(); }

// Hands the settings and the statistics to the writer, which writes them
// at once here: the page then copies its files to IndexedDB.
EMSCRIPTEN_KEEPALIVE void qb_save() {
    page& p = the();
    if (!p.Cab) return;
    p.Cab->Save();
    p.Cab->Flush();
}

// What a player's test reads: the score on the machine, the ticks run.
EMSCRIPTEN_KEEPALIVE double qb_score() {
    page& p = the();
    return p.Cab ? static_cast<double>(p.Cab->Stats().Score) : -1;
}
// The sound hand-over since the last call: the frames the worklet was
// handed as silence because the ring ran dry, and those the ring
// discarded; the ring's fill now. Three numbers at the pointer returned.
EMSCRIPTEN_KEEPALIVE const double* qb_levels() {
    static std::array<double, 3> out{};
    page& p = the();
    if (!p.Cab) return out.data();
    const cabinet::AudioLevels l = p.Cab->TakeAudioLevels();
    out = {static_cast<double>(l.Silence), static_cast<double>(l.Trimmed), static_cast<double>(l.Fill)};
    return out.data();
}

EMSCRIPTEN_KEEPALIVE int qb_playing() {
    page& p = the();
    return p.Cab && p.Cab->Stats().Active ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE int qb_dips() {
    page& p = the();
    return p.Cab && p.Cab->Now().Dips ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE int qb_volume() {
    page& p = the();
    return p.Cab ? static_cast<int>(p.Cab->Now().Volume) : -1;
}
EMSCRIPTEN_KEEPALIVE double qb_frames() {
    page& p = the();
    return p.Cab ? static_cast<double>(p.Cab->Now().Frames) : -1;
}

// The file of the save-state slot F5 and F9 use now (empty without a set).
EMSCRIPTEN_KEEPALIVE const char* qb_slot_path() {
    page& p = the();
    p.Text = p.Cab ? p.Cab->SlotPath(p.Cab->Now().Slot).string() : std::string();
    return p.Text.c_str();
}

// Whether the bytes of a state file the player imports would load: the
// cabinet's own checks run on them, and the run is put back as it was. 1
// when they load; 0 with the reason in qb_text.
EMSCRIPTEN_KEEPALIVE int qb_check_state(const std::uint8_t* bytes, int len) {
    page& p = the();
    if (!p.Cab || len < 0) return 0;
    std::vector<std::uint8_t> now;
    p.Cab->SaveState(now);
    const cabinet::StateResult r = p.Cab->LoadState({bytes, static_cast<std::size_t>(len)});
    if (!r.Ok()) {
        p.Text = r.Error;
        return 0;
    }
    const cabinet::StateResult back = p.Cab->LoadState(now);
    (void)back;  // the cabinet's own state of a moment ago
    return 1;
}

// Takes the statistics file the player imports as the all-time counts,
// once its text reads whole as statistics. 1 when taken; 0 with the reason
// in qb_text.
EMSCRIPTEN_KEEPALIVE int qb_import_stats(const char* bytes, int len) {
    page& p = the();
    if (!p.Cab || len < 0) return 0;
    const stats::Decoded d = stats::Decode({bytes, static_cast<std::size_t>(len)});
    p.Text = d.Ok() ? p.Cab->ImportStats(d.Value) : d.Error;
    return p.Text.empty() ? 1 : 0;
}
// The all-time statistics as stats.json holds them, once what was counted
// so far is saved: the page's export, a file even before the first game.
EMSCRIPTEN_KEEPALIVE const char* qb_stats_text() {
    page& p = the();
    if (!p.Cab) return "";
    p.Cab->Save();
    p.Cab->Flush();
    p.Text = stats::Encode(p.Cab->Stats().Life);
    return p.Text.c_str();
}
// The all-time games and best score, as the right-hand panel shows them.
EMSCRIPTEN_KEEPALIVE double qb_life_games() {
    page& p = the();
    return p.Cab ? static_cast<double>(p.Cab->Stats().Life.Games) : -1;
}
EMSCRIPTEN_KEEPALIVE double qb_life_best() {
    page& p = the();
    return p.Cab ? static_cast<double>(p.Cab->Stats().Life.BestScore) : -1;
}

// 1 in the portrait (classic) view, 0 in the landscape one.
EMSCRIPTEN_KEEPALIVE int qb_view() {
    page& p = the();
    return p.Cab ? (p.Cab->Now().Shown == cabinet::View::Classic ? 1 : 0) : -1;
}
// The controls' byte the game read last (active low).
EMSCRIPTEN_KEEPALIVE int qb_in0() {
    page& p = the();
    return p.Cab ? p.Cab->Machine().In0 : -1;
}
// A message of the page's in the cabinet's own toast.
EMSCRIPTEN_KEEPALIVE void qb_say(const char* text) {
    page& p = the();
    if (p.Cab) p.Cab->Say(text);
}

// The machine's speed here, as the runner's --bench measures it on the
// desktop: ticks of a scripted game and of the attract mode on the set the
// page runs, synchronously. The report's lines are in qb_text.
EMSCRIPTEN_KEEPALIVE const char* qb_bench(int ticks) {
    page& p = the();
    cabinet::Options opt;
    opt.Paths = {p.Archive};
    opt.Embedded = true;
    const speed::Result r = speed::Measure(opt, ticks > 0 ? ticks : 1);
    p.Text = r.Ok() ? speed::Report(r) : r.Error;
    return p.Text.c_str();
}

EMSCRIPTEN_KEEPALIVE double qb_ticks() { return static_cast<double>(the().Ticks); }

// The identity check: runs the golden script at scriptPath on the archive
// the page started with, synchronously with scripted input and no clock,
// and compares it with the expected file. 1 when identical; otherwise 0,
// with where they part or what failed in qb_text.
EMSCRIPTEN_KEEPALIVE int qb_golden(const char* scriptPath, const char* expectedPath) {
    page& p = the();
    const files::ReadResult text = files::ReadFileLimited(expectedPath);
    if (!text.Ok()) {
        p.Text = std::string("cannot read ") + expectedPath;
        return 0;
    }
    const golden::ResultsOr want = golden::Parse(text.Text);
    if (!want.Ok()) {
        p.Text = want.Error;
        return 0;
    }
    const golden::ResultsOr got = golden::Run(scriptPath, p.Archive);
    if (!got.Ok()) {
        p.Text = got.Error;
        return 0;
    }
    p.Text = golden::Compare(want.Value, got.Value);
    return p.Text.empty() ? 1 : 0;
}

}  // extern "C"
