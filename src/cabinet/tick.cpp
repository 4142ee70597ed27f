// A cabinet's tick, step by step (the order is in inside.h).
#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "board/io.h"
#include "cabinet/controls.h"
#include "cabinet/inside.h"
#include "cabinet/slotpicture.h"
#include "places/places.h"

namespace cabinet {

Status Cabinet::Inside::update(const Input& in, Window& win) {
    rewinding = false;
    fast = false;
    kept.Poll();  // what the writer found out since the last tick
    // A slot's state replaces the run before anything else of the tick acts,
    // so that the tick goes on from the loaded state exactly as a run started
    // from that state would (recordings replay a load that way).
    binds.NoteEdges(in);
    if (!dip.Open && !overlay.HelpOpen() && !controls.Open && binds.Pressed(in, Action::LoadState)) loadSlot();

    const PadState ps = input.Poll(in);
    if (ps.Quit && padQuit) return quit();
    if (controls.Open) {
        // The game waits, and no other control acts: the key pressed may be
        // the one being bound.
        controlsScreen(in);
        overlay.Tick();
        return Status::Continue;
    }
    everyScreen(in, ps, win);
    const bool guidePushed = player.GuidePushed(in, binds);

    if (dip.Open) {
        // The game sees no control while the DIP screen is open, but runs on.
        dipIn.Handle(in, ps, binds, pointer, dip);
        if (!player.Paused) frame(board::InReleased, false);
        overlay.Tick();
        return Status::Continue;
    }
    if (overlay.HelpOpen()) {
        // The game waits while the help is read.
        if (binds.Pressed(in, Action::CloseHelp)) overlay.SetHelp(false);
        overlay.Tick();
        return Status::Continue;
    }
    if (binds.Pressed(in, Action::Quit)) return quit();
    if (binds.Pressed(in, Action::Help)) {
        overlay.SetHelp(true);
        overlay.Tick();
        return Status::Continue;
    }
    if (binds.Pressed(in, Action::Controls)) {
        controls.Show();
        overlay.Tick();
        return Status::Continue;
    }
    if (binds.Pressed(in, Action::Pause) || guidePushed) player.TogglePause();
    gameKeys(in, ps);
    runFrames(in, ps);
    // Saved after the tick's frame, so that a load right after it changes
    // nothing.
    if (binds.Pressed(in, Action::SaveState)) saveSlot();
    overlay.Tick();
    return Status::Continue;
}

void Cabinet::Inside::controlsScreen(const Input& in) {
    const ControlScreen::Handled h = controls.Handle(in, binds);
    if (!h.Say.empty()) overlay.Say(ToastLine(h.Say));
    if (h.Changed) postSettings();
}

void Cabinet::Inside::everyScreen(const Input& in, const PadState& ps, Window& win) {
    if (binds.Pressed(in, Action::FullScreen)) fullScreen(win);
    if (binds.Pressed(in, Action::Reset) || ps.ResetMachine) dip.Reset();
    // The cursor hides after a while without pointer movement or clicks,
    // never while the DIP screen is open.
    win.SetCursorVisible(pointer.Track(in, dip.Open));
    if (binds.Pressed(in, Action::Screenshot)) shotWanted = true;
    if (binds.Pressed(in, Action::Mute)) {
        overlay.Say(player.ToggleMute());
        postSettings();
    }
    for (const auto& [key, step] : {std::pair{Action::VolumeDown, -volumeStep}, std::pair{Action::VolumeUp, +volumeStep}}) {
        if (!binds.Pressed(in, key)) continue;
        overlay.Say(player.StepVolume(step));
        postSettings();
    }
    if (binds.Pressed(in, Action::Scaling)) {
        style.Scale = style.Scale == video::Scaling::Integer ? video::Scaling::Fill : video::Scaling::Integer;
        overlay.Say(style.Scale == video::Scaling::Fill ? "SCALING: FILL" : "SCALING: INTEGER");
        postSettings();
    }
    if (binds.Pressed(in, Action::CRT)) {
        style.CRT = !style.CRT;
        overlay.Say(style.CRT ? "CRT LOOK ON" : "CRT LOOK OFF");
        postSettings();
    }
}

void Cabinet::Inside::gameKeys(const Input& in, const PadState& ps) {
    if (binds.Pressed(in, Action::NextSlot)) showSlot();
    if (binds.Pressed(in, Action::Dips) || ps.OpenDips) dipIn.Open(dip, ps);
    // The DIP button of the landscape view: lit under a pointer that has not
    // rested long, clicked to open the DIP screen; not while a game is on.
    bool on = false;
    if (view == View::Landscape) {
        const auto [cx, cy] = pointer.Canvas(pointer.X, pointer.Y);
        on = dipui::In(dipButton, cx, cy) && !tr.Active;
        if (on && in.Click) dip.Show(-1);
    }
    pointer.OverButton(on);
    if (binds.Pressed(in, Action::View) || ps.ToggleView) {
        view = Other(view);
        postSettings();
    }
    if (binds.Pressed(in, Action::RunAhead)) {
        setRunAhead((ahead.Frames + 1) % (MaxRunAhead + 1));
        overlay.Say(ahead.Frames == 0   ? std::string("RUN-AHEAD OFF")
                    : ahead.Frames == 1 ? std::string("RUN-AHEAD 1 FRAME")
                                        : "RUN-AHEAD " + std::to_string(ahead.Frames) + " FRAMES");
        postSettings();
    }
    if (binds.Pressed(in, Action::Panels) || ps.TogglePlus) {
        overlay.Say(plus ? "QUELBAR+ OFF" : "QUELBAR+ ON");
        plus = !plus;
        postSettings();
    }
}

void Cabinet::Inside::runFrames(const Input& in, const PadState& ps) {
    if (binds.Held(in, Action::Rewind)) {
        // Back one frame a tick, silently; letting go plays on from there.
        rewinding = true;
        ahead.Drop();
        if (history.Pop(stateBuf)) (void)loadPayload(stateBuf);
    } else if (player.Paused) {
        // N runs exactly one frame, silently, and stays paused.
        if (binds.Pressed(in, Action::Step)) {
            frame(input.Byte(in, ps), true);
            ahead.Run(b, input, in, ps);
        }
    } else if (binds.Held(in, Action::FastForward)) {
        // Fast-forward: a tick's input for its first frame, then the held
        // controls without fresh presses for the others, so a coin is still
        // one pulse. The sound of these frames is skipped.
        fast = true;
        ahead.Drop();  // the frames fly past; the real one is shown
        frame(input.Byte(in, ps), true);
        Input held = in;
        held.Pressed = {};
        PadState heldPad = ps;
        heldPad.InsertCoin = false;
        for (std::int64_t i = 1; i < fastFrames; i++) frame(input.Byte(held, heldPad), true);
    } else {
        frame(input.Byte(in, ps), false);
        ahead.Run(b, input, in, ps);
    }
}

void Cabinet::Inside::setRunAhead(std::int64_t n) {
    ahead.SetFrames(n);
}

void Cabinet::Inside::frame(std::uint8_t c, bool silent) {
    b.In0 = c;
    const bool audible = heard && !deviceless;
    using clock = std::chrono::steady_clock;
    const auto ns = [](clock::duration d) { return std::chrono::duration_cast<std::chrono::nanoseconds>(d).count(); };
    if (profile) {
        const clock::time_point t0 = clock::now();
        b.RunLines();
        const clock::time_point t1 = clock::now();
        if (audible) {
            b.EndFrame();
        } else {
            b.EndFrameUnheard();
        }
        profile->CPU += ns(t1 - t0);
        profile->Sound += ns(clock::now() - t1);
    } else if (audible) {
        b.RunFrame();
    } else {
        b.RunFrameUnheard();
    }
    const clock::time_point t2 = profile ? clock::now() : clock::time_point{};
    sound.Hand(b, player.Gain(), silent);
    tr.Frame(Observe(b));
    const clock::time_point t3 = profile ? clock::now() : clock::time_point{};
    frames++;
    if (frames % statsSaveTicks == 0) kept.PostPeriodic(tr);
    if (keepHistory) {
        stateBuf.clear();
        savePayload(stateBuf);
        history.Push(stateBuf);
    }
    if (profile) {
        profile->Stats += ns(t3 - t2);  // the sound's hand-over and the statistics
        profile->History += ns(clock::now() - t3);
    }
}

Status Cabinet::Inside::quit() {
    // Embedded in a host program, the first Escape drops a running game back
    // to the machine's start; only a second one leaves.
    if (embedded && tr.Active) {
        b.Reset();
        tr.GameDropped();
        return Status::Continue;
    }
    return Status::Quit;
}

void Cabinet::Inside::fullScreen(Window& win) {
    const Outcome switched = win.SetFullScreen(!win.FullScreen());
    if (switched.Ok()) return;
    // Nothing happened on the screen: say why there and in the log.
    log(LogLevel::Warning, "full screen: " + switched.Error);
    overlay.Say(ToastLine("NO FULL SCREEN: " + switched.Error));
}

void Cabinet::Inside::saveSlot() {
    std::vector<std::uint8_t> bytes;
    saveState(bytes);
    // The picture as the game shows it now, without toasts or banners.
    AddSlotPicture(bytes, gameCanvas(), static_cast<std::int64_t>(std::time(nullptr)));
    kept.PostState(romID, player.Slot, std::move(bytes));
}

void Cabinet::Inside::showSlot() {
    const std::string name = player.NextSlot();
    kept.Wait();  // a save of this slot may still be on its way to the disk
    const std::filesystem::path p = kept.SlotPath(romID, player.Slot);
    std::error_code ec;
    if (p.empty() || !std::filesystem::exists(p, ec)) {
        overlay.Say(name + " EMPTY");
        return;
    }
    const files::ReadResult f = files::ReadFileLimited(p, StateHeaderSize + StateMaxPayload + SlotPictureMax);
    const std::optional<SlotPicture> pic =
        f.Ok() ? ReadSlotPicture({reinterpret_cast<const std::uint8_t*>(f.Text.data()), f.Text.size()})
               : std::nullopt;
    if (!pic) {
        overlay.Say(name);  // a state without a picture (an older one), or one that cannot be read
        return;
    }
    char when[32] = "";
    const std::time_t t = static_cast<std::time_t>(pic->SavedAt);
    if (const std::tm* tm = std::localtime(&t)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", tm);
    overlay.Say(name + "  " + when);
    overlay.ShowPicture(pic->Picture);
}

void Cabinet::Inside::loadSlot() {
    kept.Wait();  // a save of this slot may still be on its way to the disk
    const std::string n = std::to_string(player.Slot);
    const std::filesystem::path p = kept.SlotPath(romID, player.Slot);
    std::error_code ec;
    if (p.empty() || !std::filesystem::exists(p, ec)) {
        overlay.Say("NO STATE IN SLOT " + n);
        return;
    }
    const files::ReadResult f = files::ReadFileLimited(p, StateHeaderSize + StateMaxPayload + SlotPictureMax);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(f.Text.data()), f.Text.size());
    StateResult r;
    if (!f.Ok()) {
        r.Error = f.Error == files::FileError::TooLarge ? "the save state is too large"
                                                        : "the file could not be read: " + files::Reason({f.Error, f.Code});
    } else {
        r = loadState(bytes);
    }
    if (!r.Ok()) {
        log(LogLevel::Error, "state " + n + " (" + places::UTF8FromPath(p) + ") not loaded: " + r.Error);
        overlay.Say("STATE " + n + " NOT LOADED");
        return;
    }
    overlay.Say("STATE " + n + " LOADED");
    if (stateLoaded) stateLoaded(bytes);
}

}  // namespace cabinet
