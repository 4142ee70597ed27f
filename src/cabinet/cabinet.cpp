/*
 * Builds the cabinet and passes its public calls on to Inside, which holds the machine, sound,
 * screens and kept files. New loads the ROMs, opens the sound output, constructs Inside at the
 * rate that gave, and lays the stored settings and the command line over it. During the run,
 * setters change Inside's live fields and Now copies them out for reading. settings() gathers the
 * same fields for storing, so nothing has to keep a second copy in step. Close ends a run: sound
 * first, then a last save, then the wait for it.
 */
#include "cabinet/cabinet.h"

#include <utility>

#include "board/io.h"
#include "cabinet/inside.h"
#include "places/places.h"
#include "cabinet/settings.h"

namespace cabinet {

// Both sides are cut down to whole pixels, so the result is never larger than the exact scaled
// size.
std::pair<std::int64_t, std::int64_t> Layout(std::int64_t w, std::int64_t h, double scale) {
    return {static_cast<std::int64_t>(static_cast<double>(w) * scale),
            static_cast<std::int64_t>(static_cast<double>(h) * scale)};
}

// Reads the game's variables from page 0 of the video RAM, the page WorkRAM hands out, and takes
// the tune from sound register B. The board is only read.
stats::Observation Observe(const board::Board& b) {
    const auto& ram = b.VRAM[0];
    stats::Observation o;
    o.GameFlag = ram[stats::RAMGameFlag];
    o.Score = {ram[stats::RAMScore], ram[stats::RAMScore + 1], ram[stats::RAMScore + 2]};
    o.Lives = ram[stats::RAMLives];
    o.In0 = b.In0;
    o.Tune = board::Tune(b.Snd.B);
    return o;
}

namespace {

// The sound output's rate: the device's, or 48000 without one. A machine
// without a sound device still plays, its frames unheard: nobody could hear
// them, and a sound made only to be thrown away would cost most of a tick.
// noDevice says why the device could not be used.
struct outputRate {
    std::int64_t Rate = 48000;
    std::string NoDevice;
};

// No output given and an output that failed both yield 48000, but only the failure fills NoDevice.
// That is how New tells a run meant to be silent from one that lost its sound.
outputRate openOutput(AudioOut* audio) {
    outputRate r;
    if (!audio) return r;
    const AudioOpened opened = audio->Open(48000);
    if (!opened.Ok()) {
        // An empty message must not stay empty: New takes an empty NoDevice for success.
        r.NoDevice = opened.Error.empty() ? std::string("audio output failed") : opened.Error;
        return r;
    }
    r.Rate = opened.Rate;
    return r;
}

// The view and panels the run starts with: the command line's over the
// stored ones.
void chooseView(const Options& opt, const Settings& st, View& view, bool& plus) {
    // Classic wins over both Plus and the stored settings, and turns the panels off.
    if (opt.Classic) {
        view = View::Classic;
        plus = false;
        return;
    }
    plus = st.Plus || opt.Plus;
    // Asking for the panels on the command line also picks the landscape view, whatever view was
    // stored.
    view = opt.Plus ? View::Landscape : st.View;
}

}  // namespace

// The ROM set is copied to the heap, and both boards, the graphics and the set's ID are made from
// that copy. Members are built in the order of their declaration, so roms has to be declared
// before them, and b before ahead and sound. The callbacks capture this, so the object must stay
// at its address; New keeps it behind a unique_ptr and moves only the pointer.
Cabinet::Inside::Inside(const assets::ROMs& set, std::int64_t rate, const Options& opt, const std::filesystem::path& dir)
    : roms(std::make_unique<const assets::ROMs>(set)),
      b(*roms),
      scratch(*roms),
      gfx(board::NewGfx(roms->BG, roms->FG, roms->PROM)),
      romID(RomSetID(*roms)),
      embedded(opt.Embedded),
      padQuit(opt.PadQuit),
      tr(stats::New()),
      dip(dipui::New(
          dipui::MachineSpec(), [this](std::int64_t) { return b.DSW0; },
          [this](std::int64_t, std::uint8_t v) { b.DSW0 = v; })),
      ahead(b),
      keepHistory(opt.Rewind),
      heard(opt.Heard),
      log(opt.Log ? opt.Log : LogSink(LogToStandardError)),
      sound(rate, b),
      kept(dir, opt.KeepSettings, opt.Files != nullptr ? *opt.Files : files::SystemFiles(), overlay, log) {
    // Points at the member itself, so a later assignment to binds takes effect without setting
    // this again.
    input.Binds = &binds;
    // Ties the DIP screen to the rest: a reset there resets the board, a changed switch posts the
    // settings, and its messages go to the overlay.
    dip.OnReset = [this] { b.Reset(); };
    dip.Changed = [this] { postSettings(); };
    dip.Say = [this](std::string_view t) { overlay.Say(t); };
    stateBuf.reserve(64 * 1024);
}

// Fails in two cases: the ROMs do not load, or an output that opened does not start. A missing
// device and damaged settings only add to the notice, and the run goes on.
NewResult New(const Options& opt, AudioOut* audio) {
    std::vector<std::string> paths = opt.Paths;
    if (paths.empty()) paths = places::FindROMs();
    auto loaded = assets::Load(paths);
    // Comes before the sound output is opened, so a run without ROMs never touches the device.
    if (!loaded.Ok()) return {nullptr, places::ROMProblem(loaded, paths), std::move(loaded.Short)};
    const outputRate out = openOutput(audio);

    std::filesystem::path dir;  // stays empty without files: none is then kept
    if (opt.KeepFiles) dir = opt.ConfigDir.empty() ? places::ConfigDir() : places::PathFromUTF8(opt.ConfigDir);
    auto in = std::make_unique<Cabinet::Inside>(loaded.Set, out.Rate, opt, dir);
    Cabinet::Inside& c = *in;

    std::string problems;
    // The problems go into a string because the rest of the start still has to happen; they are
    // returned with the finished cabinet.
    const Settings st = c.kept.ReadSettings(problems);
    // What of the player's controls was not taken goes to the log, with
    // the file's name: the toast only says the file was damaged.
    std::string notice = problems.empty() ? "" : "settings.json: " + problems;
    chooseView(opt, st, c.view, c.plus);
    // The switches are stored as an optional wider number; without one the board keeps its own
    // setting, and only the low eight bits are used, so 0x1FF sets 0xFF.
    if (st.DSW0) c.b.DSW0 = static_cast<std::uint8_t>(*st.DSW0 & 0xFF);
    c.player.SetVolume(st.Volume, st.Mute);
    // A value from the command line wins even when it is 0, because the option is tested for
    // presence and not for its value.
    c.setRunAhead(opt.RunAhead ? *opt.RunAhead : st.RunAhead);
    c.style = st.Style;
    c.binds = st.Controls;
    // Must come before DamagedAtStart below, which is given the loaded tracker.
    c.kept.LoadStats(c.tr);
    // The start's messages, each for its time, the most important first: a
    // damaged file is moved aside only by the first save over it, which may
    // come at the end of the run, so the player is told now.
    if (const std::string damaged = c.kept.DamagedAtStart(c.tr); !damaged.empty()) c.overlay.Queue(damaged, startToastTicks);
    if (!out.NoDevice.empty()) {
        c.deviceless = true;
        c.overlay.Queue("NO SOUND DEVICE", toastTicks);
        if (!notice.empty()) notice += "\n";
        notice += "no sound device, playing without sound: " + out.NoDevice;
    } else if (audio) {
        // Start is given the output only after it opened; by now the settings, volume included,
        // are in place.
        if (Outcome started = c.sound.Start(*audio); !started.Ok()) return {nullptr, started.Error, {}, {}};
    }
    if (opt.HelpHint) c.overlay.Queue("F1 HELP", startToastTicks);
    return {std::unique_ptr<Cabinet>(new Cabinet(std::move(in))), {}, {}, std::move(notice)};
}

Cabinet::Cabinet(std::unique_ptr<Inside> parts) : in(std::move(parts)) {}

Cabinet::~Cabinet() = default;

Status Cabinet::Update(const Input& input, Window& win) { return in->update(input, win); }

Picture Cabinet::Draw(std::int64_t W, std::int64_t H) { return in->draw(W, H); }

// The order matters: the sound stops before the last save, and Wait comes after Save so that it
// covers what Save has just posted.
void Cabinet::Close() {
    in->sound.Stop();
    Save();
    in->kept.Wait();
}

// Posts the statistics and settings without waiting for them; Flush does the waiting.
void Cabinet::Save() {
    in->kept.PostStats(in->tr);
    in->postSettings();
}

void Cabinet::SaveState(std::vector<std::uint8_t>& out) const { in->saveState(out); }

StateResult Cabinet::LoadState(std::span<const std::uint8_t> bytes) { return in->loadState(bytes); }

// Changes the live field and posts nothing, unlike SetControlKeys; the new view is picked up the
// next time the settings are gathered. SetPanels works the same way.
void Cabinet::SetView(View v) { in->view = v; }

void Cabinet::SetPanels(bool on) { in->plus = on; }

void Cabinet::SetSwitches(std::uint8_t dsw0) { in->b.DSW0 = dsw0; }

// Takes the same path as the start in New, and does not set the frame count directly.
void Cabinet::SetRunAhead(std::int64_t frames) { in->setRunAhead(frames); }

void Cabinet::SetHeard(bool on) { in->heard = on; }

// Goes through the DIP screen, whose OnReset is tied to the board's Reset in the constructor.
void Cabinet::ResetMachine() { in->dip.Reset(); }

void Cabinet::Say(std::string_view text) { in->overlay.Say(text); }

const Bindings& Cabinet::ControlKeys() const { return in->binds; }

// Equality looks at the bindings alone, so setting the same ones again posts nothing. The
// assignment takes over the whole object, including b's record of which pad buttons are down.
void Cabinet::SetControlKeys(const Bindings& b) {
    if (in->binds == b) return;
    in->binds = b;
    in->postSettings();
}

void Cabinet::Replaying(bool on) { in->kept.Replaying(on, in->tr); }

void Cabinet::OnStateLoaded(std::function<void(std::span<const std::uint8_t>)> told) { in->stateLoaded = std::move(told); }

void Cabinet::Flush() { in->kept.Wait(); }

// An empty string means success, and only then is the player told on screen. A run that keeps no
// files gets its own wording, since nothing went wrong with a file.
std::string Cabinet::ImportStats(const stats::Counts& c) {
    const files::FileResult r = in->kept.ReplaceStats(in->tr, c);
    if (r.Ok()) {
        in->overlay.Say("STATISTICS IMPORTED");
        return {};
    }
    if (r.Error == files::FileError::NoPath) return "statistics are not kept in this run";
    return files::Reason(r);
}

void Cabinet::SetProfile(Profile* p) { in->profile = p; }

std::size_t Cabinet::TakeSound(std::span<float> out) { return in->sound.Take(out); }

std::size_t Cabinet::SoundWaiting() const { return in->sound.Waiting(); }

std::int64_t Cabinet::SampleRate() const { return in->sound.Rate(); }

AudioLevels Cabinet::TakeAudioLevels() { return in->sound.TakeLevels(in->b); }

const board::Board& Cabinet::Machine() const { return in->b; }

const stats::Tracker& Cabinet::Stats() const { return in->tr; }

// Copies the values at the time of the call, so a Readout does not follow later ticks.
Readout Cabinet::Now() const {
    const Inside& c = *in;
    Readout l;
    l.Shown = c.view;
    l.Panels = c.plus;
    l.Paused = c.player.Paused;
    l.Help = c.overlay.HelpOpen();
    l.Controls = c.controls.Open;
    l.ControlsFocus = c.controls.Focus;
    // A control is waiting for its new key or button while this count is above zero.
    l.Binding = c.controls.Waiting > 0;
    l.Dips = c.dip.Open;
    l.DipFocus = c.dip.Focus;
    l.ButtonLit = c.pointer.Hover;
    l.Rewinding = c.rewinding;
    l.Fast = c.fast;
    l.Toast = c.overlay.Toast();
    l.Volume = c.player.Volume;
    l.Muted = c.player.Muted;
    l.NoDevice = c.deviceless;
    l.Slot = c.player.Slot;
    l.RunAhead = c.ahead.Frames;
    l.Style = c.style;
    l.Frames = c.frames;
    l.RewindFrames = c.history.Frames();
    l.RewindBytes = c.history.Bytes();
    return l;
}

std::pair<std::int64_t, std::int64_t> Cabinet::CanvasAt(std::int64_t x, std::int64_t y) const {
    return in->pointer.Canvas(x, y);
}

std::filesystem::path Cabinet::SlotPath(std::int64_t n) const { return in->kept.SlotPath(in->romID, n); }

// A view of the machine's own memory and no copy: writing through it changes the running game.
std::span<std::uint8_t> Cabinet::WorkRAM() { return in->b.VRAM[0]; }

std::span<std::uint8_t> Cabinet::RAMPage(std::size_t page) {
    // A page that does not exist gives an empty span, so callers can test the size.
    if (page >= in->b.VRAM.size()) return {};
    return in->b.VRAM[page];
}

// Read from the live fields, so a view or run-ahead chosen on the command line is included like
// any other. New applies these same eight fields at the start; a setting added here needs its
// counterpart there, or it is stored and not restored.
Settings Cabinet::Inside::settings() const {
    Settings st;
    st.View = view;
    st.Plus = plus;
    st.DSW0 = b.DSW0;
    st.Volume = player.Volume;
    st.Mute = player.Muted;
    st.RunAhead = ahead.Frames;
    st.Style = style;
    st.Controls = binds;
    return st;
}

}  // namespace cabinet
