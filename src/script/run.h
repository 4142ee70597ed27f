#pragma once
// One headless run: a cabinet made from options, with no window and no
// audio device, a script played into it tick by tick, its sound taken and
// its picture drawn as a window would, and an observer told after each
// tick. The runner, the golden corpus, the speed measurement, the latency
// measure and the page all run through it; a caller may step it a few
// ticks at a time and read the cabinet in between.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "cabinet/cabinet.h"
#include "cabinet/headless.h"
#include "cabinet/platform.h"
#include "script/script.h"

namespace script {

// What the observer is told after each tick.
struct TickReport {
    std::int64_t Ran = 0;                     // ticks run so far, this one included
    cabinet::Cabinet* Cab = nullptr;          // the run's cabinet, never null
    std::span<const float> Sound;             // the tick's sound, interleaved stereo as TakeSound gives it
    const cabinet::Picture* Drawn = nullptr;  // the tick's picture, when the run drew this tick
};

// Called after each tick; false stops the run after that tick.
using Observer = std::function<bool(const TickReport&)>;

// When a run draws its picture.
struct Drawing {
    // After every Every-th tick (counted from 1); 0: never on a schedule.
    std::int64_t Every = 0;
    // The script's screen lines set the logical screen it is drawn on (else
    // cabinet::StartScreen), and once one has, every tick is drawn, so that
    // a recording's pointer maps onto the canvas as it did when recorded.
    bool FollowScreen = true;
};

class Run {
public:
    struct [[nodiscard]] Made;
    // The cabinet from opt (no audio device: the run takes the sound), the
    // script to play into it; fails with the cabinet's reason.
    static Made New(const cabinet::Options& opt, Replay script, Drawing draw = {});

    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    ~Run();

    // Why a step ended before its ticks were all run, if it did.
    struct [[nodiscard]] Stepped {
        std::int64_t Ran = 0;  // ticks this step ran
        bool Quit = false;     // the game asked to end after its last tick
        bool Stopped = false;  // the observer asked to stop after its last tick
        std::string Error;     // a script line failed (its tick did not run)
        bool Ok() const { return Error.empty(); }
        bool Ended() const { return Quit || Stopped || !Ok(); }
    };
    // Runs up to ticks more ticks, calling each (when set) after every one.
    // Ends early when the game quits, when the observer says so, or when a
    // script line cannot be taken. Stepping n then m ticks runs exactly as
    // stepping n + m.
    Stepped Step(std::int64_t ticks, const Observer& each = {});
    // The same with the input given, held for every one of the ticks, in
    // place of the script's (its other lines are still taken): for a caller
    // that decides the input as it goes, an agent or a tool.
    Stepped Step(std::int64_t ticks, const cabinet::Input& given, const Observer& each = {});

    // The cabinet, to read between steps or to set from outside.
    cabinet::Cabinet& Cab() { return *cab; }
    const cabinet::Cabinet& Cab() const { return *cab; }
    // Ticks run so far.
    std::int64_t Ticks() const { return ran; }
    // The logical screen the picture is drawn on now.
    std::int64_t ScreenW() const;
    std::int64_t ScreenH() const;
    // The picture on the run's screen, drawn now.
    cabinet::Picture Draw();
    // Ends the cabinet's run (statistics and settings saved when it keeps
    // files); the run steps no more after it.
    void Close();

private:
    Run(std::unique_ptr<cabinet::Cabinet> c, Replay script, Drawing draw);
    Stepped step(std::int64_t ticks, const cabinet::Input* given, const Observer& each);

    std::unique_ptr<cabinet::Cabinet> cab;
    cabinet::HeadlessWindow win;
    Replay script;
    Drawing draw;
    std::int64_t ran = 0;
    bool closed = false;
    std::vector<float> sound;  // the tick's sound; grows to the most one tick gave, then stays
};

struct [[nodiscard]] Run::Made {
    std::unique_ptr<Run> R;                      // set on success
    std::string Error;                           // why the cabinet could not be made
    std::vector<assets::ShortEntry> Short = {};  // images found but too short
    bool Ok() const { return R != nullptr; }
};

}  // namespace script
