#include "cabinet/cabinet.h"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>

#include "board/io.h"
#include "cabinet/controls.h"
#include "cabinet/overlay.h"
#include "cabinet/roms.h"
#include "cabinet/settings.h"
#include "video/video.h"

namespace cabinet {

std::pair<std::int64_t, std::int64_t> Layout(std::int64_t w, std::int64_t h, double scale) {
    return {static_cast<std::int64_t>(static_cast<double>(w) * scale),
            static_cast<std::int64_t>(static_cast<double>(h) * scale)};
}

NewResult New(const Options& opt, AudioOut* audio) {
    std::vector<std::string> paths = opt.Paths;
    if (paths.empty()) paths = FindROMs();
    auto loaded = assets::Load(paths);
    if (!loaded.Ok()) return {nullptr, romProblem(loaded, paths), std::move(loaded.Short)};

    std::int64_t rate = 48000;
    std::string silentWhy;  // why the sound device could not be used
    if (audio) {
        AudioOpened opened = audio->Open(48000);
        if (!opened.Ok()) {
            // A machine without a sound device still plays: silently, but
            // with the sound drained at the output's pace, so that timing
            // and statistics are those of a machine with one.
            silentWhy = opened.Error.empty() ? std::string("audio output failed") : opened.Error;
            opened = audio->OpenSilent(48000);
            if (!opened.Ok()) return {nullptr, silentWhy + "\n" + opened.Error, {}, {}};
        }
        rate = opened.Rate;
    }

    std::unique_ptr<Cabinet> c(new Cabinet());
    c->roms = std::make_unique<assets::ROMs>(loaded.Set);
    c->b = std::make_unique<board::Board>(*c->roms);
    c->scratch = std::make_unique<board::Board>(*c->roms);
    c->romID = RomSetID(*c->roms);
    c->sampleRate = rate;
    // One emulated frame must yield about one 60 Hz tick of samples.
    c->b->SetRate(static_cast<std::int64_t>(static_cast<double>(rate) * board::FrameRate / 60.0));

    std::filesystem::path dir;  // stays empty without files: both paths below are then empty
    if (opt.KeepFiles) dir = opt.ConfigDir.empty() ? configDir() : PathFromUTF8(opt.ConfigDir);
    if (opt.KeepSettings) c->settingsPath = configFile(dir, "settings.json");
    c->statsPath = configFile(dir, "stats.json");
    c->stateDir = configFile(dir, "states");
    c->shotDir = configFile(dir, "screenshots");
    const SettingsLoad stored = ReadSettings(c->settingsPath);
    const Settings& st = stored.Value;
    c->settingsFile.Loaded = stored.Loaded;
    if (opt.Classic) {
        c->view = 1;
        c->plus = false;
    } else {
        c->plus = st.Plus || opt.Plus;
        c->view = opt.Plus ? 0 : st.View;
    }
    if (st.DSW0) c->b->DSW0 = static_cast<std::uint8_t>(*st.DSW0 & 0xFF);
    c->volume = st.Volume;
    c->muted = st.Mute;

    c->gfx = std::make_unique<board::Gfx>(board::NewGfx(c->roms->BG, c->roms->FG, c->roms->PROM));
    c->raw = video::NewImage(256, 208);
    c->up = video::NewImage(208, 256);
    c->dipImg = video::NewImage(384, 216);
    c->land = video::NewImage(426, 240);
    c->tr = stats::New();
    c->ring = std::make_unique<Ring>(rate / 2);
    c->embedded = opt.Embedded;
    // A frame yields rate x 0.016384 stereo frames, give or take one.
    c->samples.assign(static_cast<std::size_t>(std::ceil(static_cast<double>(rate) * board::FrameSeconds) + 4) * 2,
                      0.0f);
    c->toast.reserve(64);
    c->files = opt.Files != nullptr ? opt.Files : &files::SystemFiles();
    c->writer = std::make_unique<Writer>();
    c->helpImg = video::NewImage(426, 240);
    c->history = std::make_unique<Rewind>();
    c->stateBuf.reserve(64 * 1024);
    if (opt.HelpHint) {
        c->say("F1 HELP");
        c->toastT = helpHintTicks;
    }

    Cabinet* self = c.get();
    board::Board* brd = c->b.get();
    c->dip = std::make_unique<dipui::Screen>(dipui::New(
        dipui::MachineSpec(), [brd](std::int64_t) { return brd->DSW0; },
        [brd](std::int64_t, std::uint8_t v) { brd->DSW0 = v; }));
    c->dip->OnReset = [brd] { brd->Reset(); };
    c->dip->Changed = [self] { self->postSettings(); };
    c->dip->Say = [self](std::string_view t) { self->say(t); };

    if (!c->statsPath.empty()) (void)c->tr.Load(c->statsPath);  // the tracker keeps what it found
    // A damaged file is moved aside only by the first save over it, which
    // may come at the end of the run: the player is told now.
    const bool badSettings = c->settingsFile.Loaded.Damaged(), badStats = c->tr.File.Loaded.Damaged();
    if (badSettings || badStats) {
        c->say(badSettings && badStats ? "SETTINGS.JSON AND STATS.JSON DAMAGED: KEPT AS .BAD"
               : badSettings           ? "SETTINGS.JSON DAMAGED: KEPT AS SETTINGS.JSON.BAD"
                                       : "STATS.JSON DAMAGED: KEPT AS STATS.JSON.BAD");
        c->toastT = helpHintTicks;
    }

    c->pace = RateControl::For(static_cast<double>(rate),
                               static_cast<double>(rate) * board::FrameRate / 60.0);
    c->pace.Nominal = std::floor(c->pace.Nominal);
    if (audio) {
        c->paced = true;
        if (Outcome started = audio->Start(*c->ring, AudioBufferMs); !started.Ok()) return {nullptr, started.Error, {}, {}};
        c->player = audio;
    }
    std::string notice;
    if (!silentWhy.empty()) {
        c->say("NO SOUND DEVICE");
        notice = "no sound device, playing without sound: " + silentWhy;
    }
    return {std::move(c), {}, {}, std::move(notice)};
}

Cabinet::~Cabinet() {
    // The audio thread must never outlive the ring it reads.
    if (player) player->Stop();
}

Status Cabinet::Update(const Input& in, Window& win) {
    rewinding = false;
    fast = false;
    writer->Poll();  // what the writer found out since the last tick
    // A slot's state replaces the run before anything else of the tick acts,
    // so that the tick goes on from the loaded state exactly as a run started
    // from that state would (recordings replay a load that way).
    if (!dip->Open && !helpOpen && Pressed(in, Action::LoadState)) loadSlot();

    const PadState ps = pad.poll(std::span<const Gamepad>(in.Pads.data(), std::min(in.NumPads, in.Pads.size())));
    if (ps.Quit) return quit();
    if (Pressed(in, Action::FullScreen)) fullScreen(win);
    if (Pressed(in, Action::Reset) || ps.ResetMachine) dip->Reset();

    // The cursor hides after a while without pointer movement or clicks,
    // never while the DIP screen is open.
    const auto x = static_cast<std::int64_t>(in.Mouse.X);
    const auto y = static_cast<std::int64_t>(in.Mouse.Y);
    if (x != mouseX || y != mouseY || dip->Open || in.Click) {
        idle = 0;
    } else {
        idle++;
    }
    mouseX = x;
    mouseY = y;
    win.SetCursorVisible(idle <= idleTicks);

    // Screenshots and the volume work on every screen.
    if (Pressed(in, Action::Screenshot)) shotWanted = true;
    if (Pressed(in, Action::Mute)) {
        muted = !muted;
        say(muted ? "SOUND OFF" : "VOLUME " + std::to_string(volume) + "%");
        postSettings();
    }
    if (Pressed(in, Action::VolumeDown)) stepVolume(-volumeStep);
    if (Pressed(in, Action::VolumeUp)) stepVolume(+volumeStep);
    bool guide = false;
    for (std::size_t i = 0; i < std::min(in.NumPads, in.Pads.size()); i++) guide = guide || PadOn(in.Pads[i], Action::Pause);
    const bool guidePushed = guide && !prevGuide;
    prevGuide = guide;

    if (dip->Open) {
        // The game sees no control while the DIP screen is open, but runs on.
        updateDips(in, ps);
        if (!paused) frame(board::InReleased, false);
        if (toastT > 0) toastT--;
        return Status::Continue;
    }
    if (helpOpen) {
        // The game waits while the help is read.
        if (Pressed(in, Action::CloseHelp)) helpOpen = false;
        if (toastT > 0) toastT--;
        return Status::Continue;
    }
    if (Pressed(in, Action::Quit)) return quit();
    if (Pressed(in, Action::Help)) {
        helpOpen = true;
        if (toastT > 0) toastT--;
        return Status::Continue;
    }
    if (Pressed(in, Action::Pause) || guidePushed) paused = !paused;
    if (Pressed(in, Action::NextSlot)) {
        slot = slot % stateSlots + 1;
        say("SLOT " + std::to_string(slot));
    }
    if (Pressed(in, Action::Dips) || ps.OpenDips) {
        dip->Open = true;
        dip->Focus = ps.OpenDips ? 0 : -1;
        // A direction or button already held must not act as a fresh push.
        prevNav = {ps.Left, ps.Right, ps.Up, ps.Down, ps.Confirm};
    }
    hoverBtn = false;
    if (view == 0) {
        const auto [cx, cy] = canvas(x, y);
        const bool on = dipui::In(dipButton, cx, cy) && !tr.Active;
        hoverBtn = on && idle < idleTicks;
        if (on && in.Click) {
            dip->Open = true;
            dip->Focus = -1;
        }
    }
    if (Pressed(in, Action::View) || ps.ToggleView) {
        view = (view + 1) % 2;
        postSettings();
    }
    if (Pressed(in, Action::Panels) || ps.TogglePlus) {
        say(plus ? "QUELBAR+ OFF" : "QUELBAR+ ON");
        plus = !plus;
        postSettings();
    }

    if (Held(in, Action::Rewind)) {
        // Back one frame a tick, silently; letting go plays on from there.
        rewinding = true;
        if (history && history->Pop(stateBuf)) (void)loadPayload(stateBuf);
    } else if (paused) {
        // N runs exactly one frame, silently, and stays paused.
        if (Pressed(in, Action::Step)) frame(inputByte(in, ps), true);
    } else if (Held(in, Action::FastForward)) {
        // Fast-forward: a tick's input for its first frame, then the held
        // controls without fresh presses for the others, so a coin is still
        // one pulse. The sound of these frames is skipped.
        fast = true;
        frame(inputByte(in, ps), true);
        Input held = in;
        held.Pressed = {};
        PadState heldPad = ps;
        heldPad.InsertCoin = false;
        for (std::int64_t i = 1; i < fastFrames; i++) frame(inputByte(held, heldPad), true);
    } else {
        frame(inputByte(in, ps), false);
    }
    // Saved after the tick's frame, so that a load right after it changes
    // nothing.
    if (Pressed(in, Action::SaveState)) saveSlot();
    if (toastT > 0) toastT--;
    return Status::Continue;
}

void Cabinet::frame(std::uint8_t c, bool silent) {
    b->In0 = c;
    using clock = std::chrono::steady_clock;
    clock::time_point t0, t1, t2;
    if (profile) {
        t0 = clock::now();
        b->RunLines();
        t1 = clock::now();
        b->EndFrame();
        t2 = clock::now();
    } else {
        b->RunFrame();
    }
    double fill = 0;
    if (paced && !silent) {
        fill = static_cast<double>(ring->Size() / 2);
        if (fill == 0) {
            // Dry (at the start, after a pause or a rewind): start again at
            // the target, so that the device does not run dry at once again.
            const auto prime = static_cast<std::size_t>(pace.Prime(static_cast<double>(ring->Burst())));
            std::fill(samples.begin(), samples.end(), 0.0f);
            for (std::size_t left = prime * 2; left > 0;) {
                const std::size_t k = std::min(left, samples.size());
                ring->write(std::span<const float>(samples.data(), k));
                left -= k;
            }
        }
    }
    for (std::size_t n; (n = b->DrainSamples(samples)) > 0;) {
        if (silent) continue;
        if (muted || volume != 100) {
            const float gain = muted ? 0.0f : static_cast<float>(volume) / 100.0f;
            for (std::size_t i = 0; i < n; i++) samples[i] *= gain;
        }
        ring->write(std::span<const float>(samples.data(), n));
    }
    if (paced && !silent) b->SetRate(pace.Next(fill));
    tr.Frame(Observe(*b));
    const clock::time_point t3 = profile ? clock::now() : clock::time_point{};
    frames++;
    if (frames % statsSaveTicks == 0) {
        postStats();
        if (settingsUnsaved) postSettings();
    }
    if (history) {
        stateBuf.clear();
        savePayload(stateBuf);
        history->Push(stateBuf);
    }
    if (profile) {
        const auto ns = [](clock::duration d) { return std::chrono::duration_cast<std::chrono::nanoseconds>(d).count(); };
        profile->CPU += ns(t1 - t0);
        profile->Sound += ns(t2 - t1);
        profile->Stats += ns(t3 - t2);  // the sound's hand-over and the statistics
        profile->History += ns(clock::now() - t3);
    }
}

void Cabinet::fullScreen(Window& win) {
    const Outcome switched = win.SetFullScreen(!win.FullScreen());
    if (switched.Ok()) return;
    // Nothing happened on the screen: say why there and in the log.
    std::string why = switched.Error;
    std::fprintf(stderr, "quelbar: full screen: %s\n", why.c_str());
    for (char& ch : why) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    say("NO FULL SCREEN: " + why);
}

void Cabinet::stepVolume(std::int64_t d) {
    volume = std::clamp<std::int64_t>(volume + d, 0, 100);
    muted = false;
    say("VOLUME " + std::to_string(volume) + "%");
    postSettings();
}

std::uint8_t Cabinet::inputByte(const Input& in, const PadState& ps) {
    // The In0 bits of the controls down in this tick. A key tapped and let
    // go between two ticks counts as held for the next one: the program
    // reads its controls once a frame and would never see the tap otherwise.
    std::uint8_t held = 0;
    // Left wins when both directions are asked for.
    if (On(in, Action::Left) || ps.Left) {
        held |= board::InLeft;
    } else if (On(in, Action::Right) || ps.Right) {
        held |= board::InRight;
    }
    if (On(in, Action::Fire) || ps.Fire) held |= board::InFire;
    if (On(in, Action::Shield) || ps.Shield || ps.Down) held |= board::InShield;
    if (On(in, Action::Start1) || ps.Start1) held |= board::InStart1;
    if (On(in, Action::Start2) || ps.Start2) held |= board::InStart2;
    // A coin is a pulse of four frames, long enough for the program to see it.
    if (Pressed(in, Action::Coin) || ps.InsertCoin) coin = 4;
    if (coin > 0) {
        coin--;
        held |= board::InCoin;
    }
    return board::Press(board::InReleased, held);
}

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

void Cabinet::updateDips(const Input& in, const PadState& ps) {
    if (Pressed(in, Action::CloseDips) || ps.OpenDips || ps.Cancel) {
        dip->Open = false;
        return;
    }
    const auto x = static_cast<std::int64_t>(in.Mouse.X);
    const auto y = static_cast<std::int64_t>(in.Mouse.Y);
    const auto [cx, cy] = canvas(x, y);
    // The focus follows the pointer only when the pointer moves, so that the
    // keys and the gamepad can move it away from a resting pointer.
    if (x != dipMX || y != dipMY) {
        dipMX = x;
        dipMY = y;
        dip->Hover(cx, cy);
    }
    if (in.Click) dip->ClickAt(cx, cy);
    for (std::size_t i = 0; i < std::min(in.NumTouches, in.Touches.size()); i++) {
        const auto [tx, ty] = canvas(static_cast<std::int64_t>(in.Touches[i].X), static_cast<std::int64_t>(in.Touches[i].Y));
        dip->ClickAt(tx, ty);
    }
    const bool back = Pressed(in, Action::DipPrevious) || (ps.Left && !prevNav[0]) || (ps.Up && !prevNav[2]);
    const bool fwd = Pressed(in, Action::DipNext) || (ps.Right && !prevNav[1]) || (ps.Down && !prevNav[3]);
    if (back) {
        dip->Move(-1);
    } else if (fwd) {
        dip->Move(+1);
    }
    if (Pressed(in, Action::DipChange) || (ps.Confirm && !prevNav[4])) dip->Activate();
    prevNav = {ps.Left, ps.Right, ps.Up, ps.Down, ps.Confirm};
}

Picture Cabinet::Draw(std::int64_t W, std::int64_t H) {
    video::Image* cv = nullptr;
    if (helpOpen) {
        DrawHelp(helpImg);
        cv = &helpImg;
    } else if (dip->Open) {
        dip->Frames = frames;
        dip->Draw(dipImg);
        cv = &dipImg;
    } else if (view == 1) {
        b->Render(*gfx, raw);
        board::Rotate(raw, up);
        cv = &up;
    } else {
        // The panels change seldom: their pixels stay in land from one draw
        // to the next, and the game's picture is drawn around them.
        const landPanels now{true, plus, dip->AtDefaults(), hoverBtn, stats::PanelsShow(tr)};
        if (now != panels) {
            video::Panels(land);
            if (plus) stats::DrawPanels(land, tr);
            dip->DrawButton(land, dipButton, hoverBtn, tr.Active);
            panels = now;
        }
        board::RenderLandscape(*b, *gfx, land);
        cv = &land;
    }
    // The picture as the game shows it, before any of the cabinet's own
    // messages go over it.
    if (shotWanted) {
        shotWanted = false;
        screenshot(*cv);
    }
    const bool banner = !helpOpen && (rewinding || fast || paused);
    if (banner) drawBanner(*cv, rewinding ? "REWIND" : fast ? "FAST FORWARD" : "PAUSED");
    if (toastT > 0) DrawToast(*cv, toast);
    // A banner or a toast may cover part of the panels.
    if (cv == &land && (banner || toastT > 0)) panels = {};

    const Picture p = Fit(*cv, W, H);
    k = p.Scale;
    ox = p.X;
    oy = p.Y;
    return p;
}

std::pair<std::int64_t, std::int64_t> Cabinet::canvas(std::int64_t x, std::int64_t y) const {
    if (k == 0) return {-1, -1};
    return {static_cast<std::int64_t>((static_cast<double>(x) - ox) / k),
            static_cast<std::int64_t>((static_cast<double>(y) - oy) / k)};
}

Status Cabinet::quit() {
    // Embedded in a host program, the first Escape drops a running game back
    // to the machine's start; only a second one leaves.
    if (embedded && tr.Active) {
        b->Reset();
        tr.Active = false;
        return Status::Continue;
    }
    return Status::Quit;
}

void Cabinet::say(std::string_view text) {
    toast.assign(text);
    toastT = toastTicks;
}

void Cabinet::postSettings() {
    if (settingsPath.empty() || replaying) return;
    Settings st;
    st.View = view;
    st.Plus = plus;
    st.DSW0 = b->DSW0;
    st.Volume = volume;
    st.Mute = muted;
    // The start record is the writer's alone.
    writer->Post(
        [path = settingsPath, st, start = &settingsFile, fs = files] {
            return cabinet::SaveSettings(path, st, *start, *fs);
        },
        [this](const files::FileResult& r) {
            settingsUnsaved = !r.Ok();  // the periodic save tries again
            saveEnded(settingsSaves, "SETTINGS", "settings", settingsPath, r);
        });
}

void Cabinet::postStats() {
    if (statsPath.empty() || replaying || !tr.Dirty) return;
    // Handed over as saved; a failure hands them back, so that the next
    // save adds them with whatever has come since.
    const stats::Counts unsaved = tr.TakeUnsaved();
    auto saved = std::make_shared<stats::SaveResult>();
    writer->Post(
        [saved, path = statsPath, unsaved, own = tr.Life, start = &tr.File, fs = files] {
            if (files::FileResult r = files::CreateDirs(path.parent_path()); !r.Ok()) {
                saved->File = r;
            } else {
                *saved = stats::AddToFile(path, unsaved, own, *start, *fs);
            }
            return saved->File;
        },
        [this, saved, unsaved](const files::FileResult& r) {
            tr.Finish(*saved, unsaved);
            if (saved->KeptAside) {
                say("STATS.JSON DAMAGED: KEPT AS STATS.JSON.BAD");
                toastT = helpHintTicks;
            }
            saveEnded(statsSaves, "STATISTICS", "statistics", statsPath, r);
        });
}

void Cabinet::saveEnded(saveWatch& w, std::string_view toastWhat, std::string_view logWhat,
                        const std::filesystem::path& path, const files::FileResult& r) {
    if (r.Ok()) {
        w.Failing = false;
        return;
    }
    if (w.Failing) return;  // told already; the next save tries again
    w.Failing = true;
    const std::string why = files::Reason(r);
    std::fprintf(stderr, "quelbar: the %.*s could not be saved to %s: %s\n", static_cast<int>(logWhat.size()),
                 logWhat.data(), UTF8FromPath(path).c_str(), why.c_str());
    say(ToastLine(std::string(toastWhat) + " NOT SAVED: " + why));
}

void Cabinet::Replaying(bool on) {
    if (on == replaying) return;
    replaying = on;
    if (on) {
        beforeReplay = {tr.Life, tr.Unsaved, tr.Dirty};
        return;
    }
    tr.Life = beforeReplay.Life;
    tr.Unsaved = beforeReplay.Unsaved;
    tr.Dirty = beforeReplay.Dirty;
}

void Cabinet::Flush() { writer->Wait(); }

void Cabinet::Close() {
    if (player) {
        player->Stop();
        player = nullptr;
    }
    postStats();
    postSettings();
    Flush();
}

}  // namespace cabinet
