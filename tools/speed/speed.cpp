/*
 * Times the emulated cabinet against the wall clock and formats the figures as text. Measure plays
 * two inputs, the key script built by Game and an empty one, and runs each twice: first with sound
 * and drawing under a profile, then with neither. Each pass makes its own cabinet and closes it
 * before the next is made. A real-time factor is emulated seconds over elapsed seconds, so 1.0
 * means exactly cabinet speed. Report only formats a finished Result.
 */
#include "speed/speed.h"

#include <chrono>
#include <cstdio>

#include "board/board.h"
#include "cabinet/headless.h"

namespace speed {

namespace {

using clock = std::chrono::steady_clock;

double seconds(clock::time_point since) { return std::chrono::duration<double>(clock::now() - since).count(); }

}  // namespace

// After four opening events, a round of keys starts every 80 ticks from 200 to 4680. The last
// event falls at tick 4717, so a longer run goes on without input.
std::string Game() {
    std::string s = "30 key 5 down\n33 key 5 up\n60 key 1 down\n64 key 1 up\n";
    const char* moves[] = {"Left", "Right", "Right", "Left"};
    auto key = [&s](int t, const char* k, bool down) {
        s += std::to_string(t) + " key " + k + (down ? " down\n" : " up\n");
    };
    for (int t = 200, i = 0; t < 4700; t += 80, i++) {
        // The lines come out of time order: the round at 200 writes its event for 237 before the
        // one for 205.
        key(t, moves[i % 4], true);
        key(t + 37, moves[i % 4], false);
        key(t + 5, "Z", true);
        key(t + 7, "Z", false);
        key(t + 20, "Z", true);
        key(t + 22, "Z", false);
        // For i = 2, t is 360: X is held from 400 to 430 and is up again before the next round at
        // 440.
        if (i % 5 == 2) {
            key(t + 40, "X", true);
            key(t + 70, "X", false);
        }
    }
    return s;
}

// If a cabinet cannot be made, this returns early with Error set, and Runs already holds the entry
// for the run that failed.
Result Measure(const cabinet::Options& base, std::int64_t ticks) {
    Result out;
    const std::string game = Game();
    const std::pair<const char*, const std::string*> scripts[] = {{"game", &game}, {"attract", nullptr}};
    const double emulated = static_cast<double>(ticks) * board::FrameSeconds;
    for (const auto& [name, script] : scripts) {
        Run& run = out.Runs.emplace_back();
        run.Name = name;
        run.Ticks = ticks;
        {
            cabinet::Options opt = base;
            opt.KeepFiles = false;
            auto made = cabinet::New(opt, nullptr);
            if (!made.Cab) {
                out.Error = made.Error;
                return out;
            }
            cabinet::Cabinet& cab = *made.Cab;
            cabinet::Profile prof;
            cab.SetProfile(&prof);
            cabinet::HeadlessWindow win;
            cabinet::ScriptRun play(cabinet::ParseScript(script ? *script : "").Events, {});
            std::vector<float> sound(static_cast<std::size_t>(cab.SampleRate()));  // more than the ring holds
            // Started after the setup, so that making the cabinet and parsing the script do not
            // count.
            const auto start = clock::now();
            for (std::int64_t t = 0; t < ticks; t++) {
                (void)play.Tick(cab, win, t);
                (void)cab.TakeSound(sound);
                // This loop makes the draw call itself, so it adds the time to the profile by
                // hand.
                const auto d0 = clock::now();
                (void)cab.Draw(1278, 720);
                prof.Draw += std::chrono::duration_cast<std::chrono::nanoseconds>(clock::now() - d0).count();
            }
            const double wall = seconds(start);
            const auto pct = [&](std::int64_t ns) { return 100.0 * static_cast<double>(ns) * 1e-9 / wall; };
            // With 100 s emulated in 4 s of wall time, 1 s of it drawing, NoDraw is 33.3, WithDraw
            // 25 and the drawing share 25 %.
            run.NoDraw = emulated / (wall - static_cast<double>(prof.Draw) * 1e-9);
            run.WithDraw = emulated / wall;
            run.CPU = pct(prof.CPU);
            run.Sound = pct(prof.Sound);
            run.Stats = pct(prof.Stats);
            run.History = pct(prof.History);
            run.Draw = pct(prof.Draw);
            run.Other = 100.0 - run.CPU - run.Sound - run.Stats - run.History - run.Draw;
            cab.Close();
        }
        // The same without sound and without pictures: the machine alone.
        cabinet::Options opt = base;
        opt.KeepFiles = false;
        opt.Heard = false;
        auto made = cabinet::New(opt, nullptr);
        if (!made.Cab) {
            out.Error = made.Error;
            return out;
        }
        cabinet::HeadlessWindow win;
        cabinet::ScriptRun play(cabinet::ParseScript(script ? *script : "").Events, {});
        const auto start = clock::now();
        for (std::int64_t t = 0; t < ticks; t++) (void)play.Tick(*made.Cab, win, t);
        run.Bare = emulated / seconds(start);
        made.Cab->Close();
    }
    return out;
}

// Error is not printed here; a caller has to look at it separately.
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
    for (const Run& x : r.Runs) {
        std::snprintf(line, sizeof line, "%s without sound or pictures: real-time factor %.1f\n", x.Name.c_str(),
                      x.Bare);
        s += line;
    }
    return s;
}

}  // namespace speed
