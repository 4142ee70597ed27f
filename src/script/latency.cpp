#include "script/latency.h"

#include <array>
#include <memory>

#include "script/run.h"

namespace script {

LatencyResult MeasureLatency(const cabinet::Options& opt, std::span<const std::uint8_t> state, cabinet::Key key,
                             std::int64_t at, std::int64_t limit) {
    cabinet::Options o = opt;
    o.KeepFiles = false;  // a measurement keeps nothing
    o.Rewind = false;
    // The game's own picture: the classic view has no statistics panels,
    // which count a shot the moment the button is seen.
    o.Classic = true;
    o.Plus = false;
    // The one run idle, the other with the key going down at tick at and
    // held from then on; both drawn every tick on the start screen and
    // compared whole.
    Event down;
    down.Tick = at;
    down.What = Event::KeyDown;
    down.Code = static_cast<std::uint8_t>(key);
    const std::array<std::vector<Event>, 2> scripts{std::vector<Event>{}, std::vector<Event>{down}};
    std::array<std::unique_ptr<Run>, 2> runs;
    for (std::size_t i = 0; i < runs.size(); i++) {
        Run::Made made = Run::New(o, Replay(scripts[i], {}), {1, false});
        if (!made.Ok()) return {-1, made.Error};
        runs[i] = std::move(made.R);
        if (const cabinet::StateResult loaded = runs[i]->Cab().LoadState(state); !loaded.Ok())
            return {-1, loaded.Error};
    }
    std::array<const video::Image*, 2> shown{};
    for (std::int64_t t = 0; t <= at + limit; t++) {
        for (std::size_t i = 0; i < runs.size(); i++)
            (void)runs[i]->Step(1, [&shown, i](const TickReport& r) {
                shown[i] = r.Drawn->Canvas;
                return true;
            });
        if (t >= at && shown[0]->Pix != shown[1]->Pix) return {t - at, {}};
    }
    return {};
}

}  // namespace script
