/*
 * Builds a cabinet without an audio device and drives it one tick at a time. Both public steps end
 * in one private loop, which takes the script's lines, updates the cabinet, collects the sound,
 * draws when due and then tells the observer. The count of ticks run is kept between steps and is
 * the tick number the script is asked for, so splitting a run into several steps changes nothing.
 */
#include "script/run.h"

#include <utility>

namespace script {

Run::Made Run::New(const cabinet::Options& opt, Replay script, Drawing draw) {
    cabinet::NewResult made = cabinet::New(opt, nullptr);
    if (!made.Ok()) return {nullptr, std::move(made.Error), std::move(made.Short)};
    return {std::unique_ptr<Run>(new Run(std::move(made.Cab), std::move(script), draw)), {}};
}

Run::Run(std::unique_ptr<cabinet::Cabinet> c, Replay s, Drawing d)
    : cab(std::move(c)), script(std::move(s)), draw(d) {}

Run::~Run() = default;

std::int64_t Run::ScreenW() const { return draw.FollowScreen ? script.ScreenW : cabinet::StartScreen.W; }

std::int64_t Run::ScreenH() const { return draw.FollowScreen ? script.ScreenH : cabinet::StartScreen.H; }

cabinet::Picture Run::Draw() { return cab->Draw(ScreenW(), ScreenH()); }

Run::Stepped Run::Step(std::int64_t ticks, const Observer& each) { return step(ticks, nullptr, each); }

Run::Stepped Run::Step(std::int64_t ticks, const cabinet::Input& given, const Observer& each) {
    return step(ticks, &given, each);
}

Run::Stepped Run::step(std::int64_t ticks, const cabinet::Input* given, const Observer& each) {
    Stepped out;
    for (; out.Ran < ticks && !closed; out.Ran++) {
        Replay::Ticked ticked;
        if (given == nullptr) {
            ticked = script.Tick(*cab, win, ran);
        } else if (ticked.Lines = script.Before(*cab, ran); ticked.Lines.Ok()) {
            ticked.Run = cab->Update(*given, win);
        }
        if (!ticked.Lines.Ok()) {
            out.Error = ticked.Lines.Error;
            return out;
        }
        ran++;
        // Taken every tick, before the ring would trim any of it.
        sound.resize(cab->SoundWaiting());
        // SoundWaiting only sizes the buffer; what TakeSound returns is the length that counts.
        sound.resize(cab->TakeSound(sound));
        cabinet::Picture pic;
        // ran already counts this tick, so Every = 60 draws after ticks 60, 120 and so on.
        const bool drawn = (draw.Every > 0 && ran % draw.Every == 0) || (draw.FollowScreen && script.ScreenGiven);
        if (drawn) pic = Draw();
        out.Quit = ticked.Run == cabinet::Status::Quit;
        out.Stopped = each && !each({ran, cab.get(), sound, drawn ? &pic : nullptr});
        if (out.Quit || out.Stopped) {
            // The return skips the loop's own count, yet this tick did run.
            out.Ran++;
            return out;
        }
    }
    return out;
}

void Run::Close() {
    if (closed) return;
    closed = true;
    cab->Close();
}

}  // namespace script
