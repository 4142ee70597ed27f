/*
 * Runs the cabinet tick by tick on either the player's live input or that of a recording. Start
 * opens what the options ask for, Update chooses the input and hands it to the cabinet, and Draw
 * notes the screen size that the next recorded tick is written with. Start has to come first,
 * because Update and Draw go through the cab pointer it sets.
 */
#include "cabinet/session.h"

#include "cabinet/roms.h"
#include "files/files.h"

namespace cabinet {

Outcome Session::Start(Cabinet& c, const Options& opt) {
    cab = &c;
    if (!opt.Record.empty()) {
        if (Outcome opened = rec.Open(PathFromUTF8(opt.Record), c); !opened.Ok()) return opened;
        c.StateLoaded = [this](std::span<const std::uint8_t> bytes) { rec.State(bytes); };
    }
    if (!opt.Play.empty()) {
        const files::ReadResult f = files::ReadFileLimited(PathFromUTF8(opt.Play), 64u << 20);
        if (!f.Ok()) return {opt.Play + ": the recording could not be read (" + files::Reason({f.Error, f.Code}) + ")"};
        ScriptResult s = ParseScript(f.Text);
        if (!s.Ok()) return {opt.Play + ": " + s.Error};
        // The commands are copied out before player takes the events by move; lastTick counts
        // inputs and commands alike.
        for (const ScriptEvent& e : s.Events) {
            if (!e.input()) lines.push_back(e);
            lastTick = std::max(lastTick, e.Tick);
        }
        base = PathFromUTF8(opt.Play).parent_path();
        player = ScriptPlayer(std::move(s.Events));
        playing = true;
        c.Replaying(true);
    }
    return {};
}

Status Session::Update(const Input& in, Window& win) {
    const std::int64_t t = tick++;
    if (!playing) {
        rec.Tick(t, in, w, h);
        return cab->Update(in, win);
    }
    // Lines due by this tick are applied before its input is looked up, so a command of tick 100
    // takes effect ahead of the input of tick 100.
    for (; nextLine < lines.size() && lines[nextLine].Tick <= t; nextLine++) {
        // The window keeps its own size: a screen line only told the
        // recording's.
        if (lines[nextLine].What == ScriptEvent::Screen) continue;
        if (!ApplyScriptLine(*cab, lines[nextLine], base).Ok()) {
            cab->say("PLAYBACK STOPPED");
            playing = false;
            cab->Replaying(false);  // what is played from here on is the player's
            return cab->Update(in, win);
        }
    }
    Input play = player.At(t);
    // The player can still leave and switch full screen while watching.
    for (const Key k : {Key::Escape, Key::F11}) {
        const auto i = static_cast<std::size_t>(k);
        play.Pressed[i] = play.Pressed[i] || in.Pressed[i];
        play.Held[i] = play.Held[i] || in.Held[i];
    }
    // With the last event at tick 10 this speaks at tick 11, and once. playing stays true, so the
    // player's own keys, but for the two above, remain shut out.
    if (!ended && t > lastTick) {
        ended = true;
        cab->say("PLAYBACK ENDED");
    }
    return cab->Update(play, win);
}

Picture Session::Draw(std::int64_t W, std::int64_t H) {
    w = W;
    h = H;
    return cab->Draw(W, H);
}

Outcome Session::Close() { return rec.Close(); }

}  // namespace cabinet
