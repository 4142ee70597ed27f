#include "script/session.h"

#include <string>

#include "cabinet/controls.h"
#include "cabinet/log.h"
#include "places/places.h"
#include "script/record.h"

namespace script {

// The cabinet's own words (Outcome, Input, Action...) read as they do there.
using namespace cabinet;

Session::Session() : rec(std::make_unique<Recorder>()) {}

Session::~Session() = default;

Outcome Session::Start(Cabinet& c, const Options& opt) {
    cab = &c;
    if (!opt.Record.empty()) {
        if (Outcome opened = rec->Open(places::PathFromUTF8(opt.Record), c); !opened.Ok()) return opened;
        c.OnStateLoaded([this](std::span<const std::uint8_t> bytes) { rec->State(bytes); });
    }
    if (!opt.Play.empty()) {
        FileResult f = Read(places::PathFromUTF8(opt.Play));
        if (!f.Unreadable.empty()) return {opt.Play + ": the recording could not be read (" + f.Unreadable + ")"};
        Result& s = f.Script;
        if (!s.Ok()) return {opt.Play + ": " + s.Error};
        // What there is still plays; the player is told it may stop short.
        if (const std::string cut = s.CutOff(); !cut.empty()) {
            const cabinet::LogSink& log = opt.Log ? opt.Log : cabinet::LogSink(cabinet::LogToStandardError);
            log(cabinet::LogLevel::Warning, std::string(opt.Play).append(": ").append(cut));
        }
        play = Replay(std::move(s.Events), places::PathFromUTF8(opt.Play).parent_path(), s.End);
        playing = true;
        own = c.ControlKeys();
        c.Replaying(true);
    }
    return {};
}

Status Session::Update(const Input& in, Window& win) {
    const std::int64_t t = tick++;
    if (!playing) {
        rec->Tick(t, in, w, h, cab->ControlKeys());
        return cab->Update(in, win);
    }
    // The window keeps its own size: a screen line only tells the
    // recording's.
    if (!play.Before(*cab, t).Ok()) {
        cab->Say("PLAYBACK STOPPED");
        playing = false;
        cab->SetControlKeys(own);  // the recording's, if it had others, were for its own keys
        cab->Replaying(false);  // what is played from here on is the player's
        return cab->Update(in, win);
    }
    Input shown = play.At(t);
    // The player can still leave and switch full screen while watching,
    // with their own keys.
    for (const Action a : {Action::Quit, Action::FullScreen}) {
        for (const Key k : own.Of(a).Keys) {
            if (k == Key::None) continue;
            const auto i = static_cast<std::size_t>(k);
            shown.Pressed[i] = shown.Pressed[i] || in.Pressed[i];
            shown.Held[i] = shown.Held[i] || in.Held[i];
        }
    }
    if (!ended && t >= play.Length()) {
        ended = true;
        cab->Say("PLAYBACK ENDED");
    }
    return cab->Update(shown, win);
}

Picture Session::Draw(std::int64_t W, std::int64_t H) {
    w = W;
    h = H;
    return cab->Draw(W, H);
}

Outcome Session::Close() { return rec->Close(); }

}  // namespace script
