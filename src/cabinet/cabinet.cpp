#include "cabinet/cabinet.h"

#include <algorithm>
#include <cmath>

#include "cabinet/roms.h"
#include "cabinet/settings.h"
#include "video/video.h"

namespace cabinet {

Options ParseArgs(int argc, const char* const* argv) {
    Options o;
    for (int i = 1; i < argc; i++) {
        const std::string_view a = argv[i] ? argv[i] : "";
        if (a == "-classic" || a == "--classic") {
            o.Classic = true;
        } else if (a == "-plus" || a == "--plus") {
            o.Plus = true;
        } else if (!a.empty() && a.front() != '-') {
            // Anything else that is not an option is an archive: dropping a
            // ZIP file onto the program passes its path.
            o.Paths.emplace_back(a);
        }
    }
    return o;
}

std::pair<std::int64_t, std::int64_t> Layout(std::int64_t w, std::int64_t h, double scale) {
    return {static_cast<std::int64_t>(static_cast<double>(w) * scale),
            static_cast<std::int64_t>(static_cast<double>(h) * scale)};
}

NewResult New(const Options& opt, AudioOut* audio) {
    std::vector<std::string> paths = opt.Paths;
    if (paths.empty()) paths = FindROMs();
    auto loaded = assets::Load(paths);
    if (!loaded.Ok()) return {nullptr, romProblem(loaded, paths), {}};

    std::int64_t rate = 48000;
    std::string silentWhy;  // why the sound device could not be used
    if (audio) {
        std::string err;
        rate = audio->Open(48000, err);
        if (rate <= 0) {
            // A machine without a sound device still plays: silently, but
            // with the sound drained at the output's pace, so that timing
            // and statistics are those of a machine with one.
            silentWhy = err.empty() ? std::string("audio output failed") : err;
            std::string silentErr;
            rate = audio->OpenSilent(48000, silentErr);
            if (rate <= 0) return {nullptr, silentWhy + "\n" + silentErr, {}};
        }
    }

    std::unique_ptr<Cabinet> c(new Cabinet());
    c->roms = std::make_unique<assets::ROMs>(loaded.Set);
    c->b = std::make_unique<board::Board>(*c->roms);
    c->sampleRate = rate;
    // One emulated frame must yield about one 60 Hz tick of samples.
    c->b->SetRate(static_cast<std::int64_t>(static_cast<double>(rate) * board::FrameRate / 60.0));

    const std::filesystem::path dir = opt.ConfigDir.empty() ? configDir() : std::filesystem::path(opt.ConfigDir);
    c->settingsPath = configFile(dir, "settings.json");
    c->statsPath = configFile(dir, "stats.json");
    const Settings st = c->settingsPath.empty() ? Settings{} : loadSettings(c->settingsPath);
    if (opt.Classic) {
        c->view = 1;
        c->plus = false;
    } else {
        c->plus = st.Plus || opt.Plus;
        c->view = opt.Plus ? 0 : st.View;
    }
    if (st.DSW0) c->b->DSW0 = static_cast<std::uint8_t>(*st.DSW0 & 0xFF);

    c->gfx = std::make_unique<board::Gfx>(board::NewGfx(c->roms->BG, c->roms->FG, c->roms->PROM));
    c->raw = video::NewImage(256, 208);
    c->up = video::NewImage(208, 256);
    c->hud = video::NewImage(208, 256);
    c->dipImg = video::NewImage(384, 216);
    c->land = video::NewImage(426, 240);
    c->tr = stats::New();
    c->ring = std::make_unique<Ring>(rate / 2);
    c->embedded = opt.Embedded;
    // A frame yields rate x 0.016384 stereo frames, give or take one.
    c->samples.assign(static_cast<std::size_t>(std::ceil(static_cast<double>(rate) * board::FrameSeconds) + 4) * 2,
                      0.0f);
    c->toast.reserve(64);

    Cabinet* self = c.get();
    board::Board* brd = c->b.get();
    c->dip = std::make_unique<dipui::Screen>(dipui::New(
        dipui::MachineSpec(), [brd](std::int64_t) { return brd->DSW0; },
        [brd](std::int64_t, std::uint8_t v) { brd->DSW0 = v; }));
    c->dip->OnReset = [brd] { brd->Reset(); };
    c->dip->Changed = [self] { self->saveSettings(); };
    c->dip->Say = [self](std::string_view t) { self->say(t); };

    if (!c->statsPath.empty()) c->tr.Load(c->statsPath);
    c->tr.Attach(brd);

    if (audio) {
        std::string err;
        if (!audio->Start(*c->ring, 70, err)) return {nullptr, err.empty() ? std::string("audio output failed") : err, {}};
        c->player = audio;
    }
    std::string notice;
    if (!silentWhy.empty()) {
        c->say("NO SOUND DEVICE");
        notice = "no sound device, playing without sound: " + silentWhy;
    }
    return {std::move(c), {}, std::move(notice)};
}

Cabinet::~Cabinet() {
    // The audio thread must never outlive the ring it reads.
    if (player) player->Stop();
}

Status Cabinet::Update(const Input& in, Window& win) {
    const padState ps = pad.poll(std::span<const Gamepad>(in.Pads.data(), std::min(in.NumPads, in.Pads.size())));
    if (ps.Quit) return quit();
    if (in.pressed(Key::F11)) win.SetFullScreen(!win.FullScreen());
    if (in.pressed(Key::F3) || ps.ResetMachine) dip->Reset();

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

    std::uint8_t c = 0xFF;  // the game sees no control while the DIP screen is open
    if (dip->Open) {
        updateDips(in, ps);
    } else {
        if (in.pressed(Key::Escape)) return quit();
        if (in.pressed(Key::Tab) || ps.OpenDips) {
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
        if (in.pressed(Key::L) || ps.ToggleView) {
            view = (view + 1) % 2;
            saveSettings();
        }
        if (in.pressed(Key::P) || ps.TogglePlus) {
            say(plus ? "QUELBAR+ OFF" : "QUELBAR+ ON");
            plus = !plus;
            saveSettings();
        }
        c = inputByte(in, ps);
    }

    b->In0 = c;
    b->RunFrame();
    for (std::size_t n; (n = b->DrainSamples(samples)) > 0;) ring->write(std::span<const float>(samples.data(), n));
    tr.Frame();
    frames++;
    if (toastT > 0) toastT--;
    if (frames % statsSaveTicks == 0) saveStats();
    return Status::Continue;
}

std::uint8_t Cabinet::inputByte(const Input& in, const padState& ps) {
    std::uint8_t c = 0xFF;
    // Left wins when both directions are asked for.
    if (in.held(Key::Left) || ps.Left) {
        c = 0xBF;
    } else if (in.held(Key::Right) || ps.Right) {
        c = 0xDF;
    }
    if (in.held(Key::Z) || in.held(Key::Space) || in.held(Key::LCtrl) || ps.Fire) c &= 0xEF;
    if (in.held(Key::X) || in.held(Key::LAlt) || in.held(Key::Down) || ps.Shield || ps.Down) c &= 0x7F;
    if (in.held(Key::Num1) || ps.Start1) c &= 0xFD;
    if (in.held(Key::Num2) || ps.Start2) c &= 0xFB;
    // A coin is a pulse of four frames, long enough for the program to see it.
    if (in.pressed(Key::Num5) || ps.InsertCoin) coin = 4;
    if (coin > 0) {
        coin--;
        c &= 0xFE;
    }
    return c;
}

void Cabinet::updateDips(const Input& in, const padState& ps) {
    if (in.pressed(Key::Escape) || in.pressed(Key::Tab) || ps.OpenDips || ps.Cancel) {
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
    const bool back = in.pressed(Key::Left) || in.pressed(Key::Up) || (ps.Left && !prevNav[0]) || (ps.Up && !prevNav[2]);
    const bool fwd = in.pressed(Key::Right) || in.pressed(Key::Down) || (ps.Right && !prevNav[1]) || (ps.Down && !prevNav[3]);
    if (back) {
        dip->Move(-1);
    } else if (fwd) {
        dip->Move(+1);
    }
    if (in.pressed(Key::Enter) || in.pressed(Key::Space) || (ps.Confirm && !prevNav[4])) dip->Activate();
    prevNav = {ps.Left, ps.Right, ps.Up, ps.Down, ps.Confirm};
}

Picture Cabinet::Draw(std::int64_t W, std::int64_t H) {
    video::Image* cv = nullptr;
    if (dip->Open) {
        dip->Frames = frames;
        dip->Draw(dipImg);
        cv = &dipImg;
    } else if (view == 1) {
        b->Render(*gfx, raw);
        board::Rotate(raw, up);
        cv = &up;
    } else {
        b->RenderField(*gfx, raw);
        board::Rotate(raw, up);
        b->RenderHUD(*gfx, raw);
        board::Rotate(raw, hud);
        video::Landscape(land, up, hud);
        if (plus) stats::DrawPanels(land, tr);
        dip->DrawButton(land, dipButton, hoverBtn, tr.Active);
        cv = &land;
    }
    if (toastT > 0) stats::DrawToast(*cv, toast);

    const Picture p = Fit(*cv, W, H);
    k = p.K;
    ox = p.OX;
    oy = p.OY;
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

void Cabinet::saveSettings() {
    if (settingsPath.empty()) return;
    Settings st;
    st.View = view;
    st.Plus = plus;
    st.DSW0 = b->DSW0;
    (void)cabinet::saveSettings(settingsPath, st);  // failures are not reported
}

void Cabinet::saveStats() {
    if (statsPath.empty()) return;
    (void)cabinet::saveStats(statsPath, tr);  // a failure leaves Dirty set: the next save retries
}

void Cabinet::Close() {
    if (player) {
        player->Stop();
        player = nullptr;
    }
    saveStats();
    saveSettings();
}

}  // namespace cabinet
