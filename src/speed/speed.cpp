/*
 * Times the emulated machine against real time, once with a made-up game and once with no input.
 * Measure runs each script twice on fresh cabinets: first heard, drawn and profiled, to split the
 * time into shares, then unheard and undrawn. A real-time factor is emulated seconds over seconds
 * taken, so 60 emulated seconds in 2 give 30. Report turns the collected figures into text.
 */
#include "speed/speed.h"

#include <chrono>
#include <cstdio>
#include <memory>

#include "board/board.h"
#include "script/run.h"
#include "script/script.h"

namespace speed {

namespace {

using clock = std::chrono::steady_clock;

double seconds(clock::time_point since) { return std::chrono::duration<double>(clock::now() - since).count(); }

}  // namespace

std::string Game() {
    std::string s = "30 key 5 down\n33 key 5 up\n60 key 1 down\n64 key 1 up\n";
    const char* moves[] = {"Left", "Right", "Right", "Left"};
    auto key = [&s](int t, const char* k, bool down) {
        s += std::to_string(t) + " key " + k + (down ? " down\n" : " up\n");
    };
    // t runs 200, 280 and so on to 4680, which makes 57 rounds; a full cycle of four has as many
    // lefts as rights. The lines are not written in tick order (t + 37 comes before t + 5), so the
    // script relies on Parse giving its events back in tick order.
    for (int t = 200, i = 0; t < 4700; t += 80, i++) {
        key(t, moves[i % 4], true);
        key(t + 37, moves[i % 4], false);
        key(t + 5, "Z", true);
        key(t + 7, "Z", false);
        key(t + 20, "Z", true);
        key(t + 22, "Z", false);
        // Rounds 2, 7, 12 and so on add a longer hold of X: round 2 starts at 360 and holds it
        // from 400 to 430.
        if (i % 5 == 2) {
            key(t + 40, "X", true);
            key(t + 70, "X", false);
        }
    }
    return s;
}

Result Measure(const cabinet::Options& base, std::int64_t ticks) {
    Result out;
    const std::string game = Game();
    const std::pair<const char*, const std::string*> texts[] = {{"game", &game}, {"attract", nullptr}};
    const double emulated = static_cast<double>(ticks) * board::FrameSeconds;
    // The run of a script on base's set, heard or not; none when the set
    // cannot be played (the reason in out).
    const auto made = [&](const std::string* text, bool heard) -> std::unique_ptr<script::Run> {
        cabinet::Options opt = base;
        opt.KeepFiles = false;
        opt.Heard = heard;
        script::Run::Made m = script::Run::New(opt, script::Replay(script::Parse(text ? *text : "").Events, {}));
        if (!m.Ok()) out.Error = m.Error;
        return std::move(m.R);
    };
    for (const auto& [name, text] : texts) {
        Run& run = out.Runs.emplace_back();
        run.Name = name;
        run.Ticks = ticks;
        {
            const std::unique_ptr<script::Run> play = made(text, true);
            if (!play) return out;
            cabinet::Profile prof;
            play->Cab().SetProfile(&prof);
            // Drawn every tick as the window does, the drawing timed apart.
            const auto start = clock::now();
            (void)play->Step(ticks, [&](const script::TickReport& t) {
                // Step draws nothing itself here, as Every is 0 and these scripts have no screen
                // line, so this is the tick's one drawing.
                const auto d0 = clock::now();
                (void)t.Cab->Draw(cabinet::StartScreen.W, cabinet::StartScreen.H);
                prof.Draw += std::chrono::duration_cast<std::chrono::nanoseconds>(clock::now() - d0).count();
                return true;
            });
            const double wall = seconds(start);
            const auto pct = [&](std::int64_t ns) { return 100.0 * static_cast<double>(ns) * 1e-9 / wall; };
            // Drawing happens within the timed stretch and is taken out here: 60 emulated seconds
            // in a wall time of 2 s, 0.5 s of it drawing, give 40 without it and 30 with it.
            run.NoDraw = emulated / (wall - static_cast<double>(prof.Draw) * 1e-9);
            run.WithDraw = emulated / wall;
            run.CPU = pct(prof.CPU);
            run.Sound = pct(prof.Sound);
            run.Stats = pct(prof.Stats);
            run.History = pct(prof.History);
            run.Draw = pct(prof.Draw);
            // The remainder, so that the six shares add up to 100.
            run.Other = 100.0 - run.CPU - run.Sound - run.Stats - run.History - run.Draw;
            play->Close();
        }
        // The same without sound and without pictures: the machine alone.
        const std::unique_ptr<script::Run> bare = made(text, false);
        if (!bare) return out;
        const auto start = clock::now();
        (void)bare->Step(ticks);
        run.Bare = emulated / seconds(start);
        bare->Close();
    }
    return out;
}

std::string Report(const Result& r) {
    std::string s;
    char line[512];
    for (const Run& x : r.Runs) {
        std::snprintf(line, sizeof line,
                      "%s: %lld ticks, real-time factor %.1f without drawing, %.1f with it; processor %.1f %%, "
                      "sound %.1f %%, statistics and hand-over %.1f %%, rewind history %.1f %%, drawing %.1f %%, "
                      "the rest %.1f %%\n",
                      x.Name.c_str(), static_cast<long long>(x.Ticks), x.NoDraw, x.WithDraw, x.CPU, x.Sound, x.Stats,
                      x.History, x.Draw, x.Other);
        s += line;
    }
    // A second pass, so that these lines follow the detailed ones of all the runs.
    for (const Run& x : r.Runs) {
        std::snprintf(line, sizeof line, "%s without sound or pictures: real-time factor %.1f\n", x.Name.c_str(),
                      x.Bare);
        s += line;
    }
    return s;
}

}  // namespace speed
