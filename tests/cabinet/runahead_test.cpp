// Run-ahead and frames nobody hears, through the cabinet's face: the
// picture shown with run-ahead N is the one the plain run shows N ticks
// later while the controls stay as they are; the game's reaction time drops
// by N frames; F7 cycles it; a run whose frames go unheard runs on as the
// heard one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cabinet/cabinet.h"
#include "cabinet/controls.h"
#include "cabinet/headless.h"
#include "cabinet/settings.h"
#include "script/latency.h"
#include "script/script.h"
#include "support/file_bytes.h"

#if defined(DEMO_OUT) && defined(CABINET_FIXTURES) && defined(GOLDEN_SCRIPTS)

namespace {

const std::string demoSet = std::string(DEMO_OUT) + "/quelbar-demo.zip";

std::unique_ptr<cabinet::Cabinet> demo(std::int64_t runAhead, bool classic = true) {
    cabinet::Options o;
    o.Paths = {demoSet};
    o.KeepFiles = false;
    o.Classic = classic;  // the game's picture alone: no panels that count at once
    o.RunAhead = runAhead;
    cabinet::NewResult made = cabinet::New(o, nullptr);
    EXPECT_TRUE(made.Ok()) << made.Error;
    return std::move(made.Cab);
}

std::vector<script::Event> gameScript() {
    const std::string text = testfs::ReadBytes(std::filesystem::path(GOLDEN_SCRIPTS) / "game.script");
    script::Result parsed = script::Parse(text);
    EXPECT_TRUE(parsed.Ok()) << parsed.Error;
    return std::move(parsed.Events);
}

TEST(RunAhead, ThePictureIsThePlainRunsNTicksLater) {
    const std::vector<script::Event> events = gameScript();
    std::set<std::int64_t> changes;  // ticks whose input differs from the tick before
    for (const script::Event& e : events) changes.insert(e.Tick);
    constexpr std::int64_t ticks = 1500;
    for (const std::int64_t n : {1, 2, 3}) {
        SCOPED_TRACE("run-ahead " + std::to_string(n));
        auto plain = demo(0), ahead = demo(n);
        script::Replay plainRun(events, {}), aheadRun(events, {});
        cabinet::HeadlessWindow win;
        std::deque<std::vector<std::uint8_t>> shown;  // run-ahead's pictures of the last n ticks
        std::int64_t compared = 0, differing = 0;
        for (std::int64_t t = 0; t < ticks; t++) {
            ASSERT_EQ(plainRun.Tick(*plain, win, t).Run, cabinet::Status::Continue);
            ASSERT_EQ(aheadRun.Tick(*ahead, win, t).Run, cabinet::Status::Continue);
            shown.push_back(ahead->Draw(1278, 720).Canvas->Pix);
            const std::vector<std::uint8_t>& now = plain->Draw(1278, 720).Canvas->Pix;
            if (static_cast<std::int64_t>(shown.size()) <= n) continue;
            // The picture shown n ticks ago ran the frames up to now on the
            // input of that tick: the same when nothing changed since.
            const std::int64_t then = t - n;
            bool still = true;
            for (std::int64_t u = then + 1; u <= t; u++) still = still && !changes.contains(u);
            if (still) {
                compared++;
                if (shown.front() != now && differing++ == 0) ADD_FAILURE() << "tick " << then << " showed another picture";
            }
            shown.pop_front();
        }
        EXPECT_GT(compared, ticks / 2);
        EXPECT_EQ(differing, 0);
    }
}

// The game state of tick 1100 of the game script: the ship on the field,
// where Left held for a few frames takes it further than a tap.
std::vector<std::uint8_t> playingState() {
    std::vector<std::uint8_t> state;
    auto c = demo(0);
    script::Replay run(gameScript(), {});
    cabinet::HeadlessWindow win;
    for (std::int64_t t = 0; t < 1100; t++) EXPECT_EQ(run.Tick(*c, win, t).Run, cabinet::Status::Continue);
    c->SaveState(state);
    return state;
}

// A key tapped within a tick went down once: the frames run ahead hold the
// keys held, and see no press again.
TEST(RunAhead, APressIsSeenOnceInTheFramesAhead) {
    const std::vector<std::uint8_t> playing = playingState();
    cabinet::HeadlessWindow win;
    cabinet::Input tap;
    tap.Pressed[static_cast<std::size_t>(cabinet::Key::Left)] = true;  // and let go before the tick
    for (std::int64_t n = 1; n <= cabinet::MaxRunAhead; n++) {
        SCOPED_TRACE("run-ahead " + std::to_string(n));
        auto ahead = demo(n), plain = demo(0);
        ASSERT_TRUE(ahead->LoadState(playing).Ok());
        ASSERT_TRUE(plain->LoadState(playing).Ok());
        ASSERT_EQ(ahead->Update(tap, win), cabinet::Status::Continue);
        ASSERT_EQ(plain->Update(tap, win), cabinet::Status::Continue);
        for (std::int64_t i = 0; i < n; i++) ASSERT_EQ(plain->Update({}, win), cabinet::Status::Continue);
        EXPECT_TRUE(ahead->Draw(1278, 720).Canvas->Pix == plain->Draw(1278, 720).Canvas->Pix);
    }
}

// A state loaded while paused is shown at once: the copy run ahead of the
// machine that was there before is gone with it.
TEST(RunAhead, AStateLoadedWhilePausedIsWhatIsShown) {
    const std::vector<std::uint8_t> playing = playingState();
    std::vector<std::uint8_t> later;
    cabinet::HeadlessWindow win;
    cabinet::Input pause;
    const auto f2 = static_cast<std::size_t>(*cabinet::KeyNamed("F2"));
    pause.Pressed[f2] = pause.Held[f2] = true;
    // Played on from the state, its copy running ahead, then paused.
    auto played = demo(2);
    ASSERT_TRUE(played->LoadState(playing).Ok());
    for (std::int64_t t = 0; t < 60; t++) ASSERT_EQ(played->Update({}, win), cabinet::Status::Continue);
    played->SaveState(later);
    // The same machine, but no copy ahead of it.
    auto loaded = demo(2);
    ASSERT_TRUE(loaded->LoadState(later).Ok());
    for (auto* c : {played.get(), loaded.get()}) {
        ASSERT_EQ(c->Update(pause, win), cabinet::Status::Continue);
        ASSERT_TRUE(c->Now().Paused);
        ASSERT_TRUE(c->LoadState(playing).Ok());
    }
    EXPECT_TRUE(played->Draw(1278, 720).Canvas->Pix == loaded->Draw(1278, 720).Canvas->Pix);
}

// The demo game's reaction to its controls, in frames, from two states: a
// game with the ship on the field (tick 1000 of the game script), where it
// answers in the next frame, and a game between two ships (the earlier
// build's state), where the next ship comes at its own time. Run-ahead takes
// exactly its frames off, down to none.
TEST(RunAhead, TheGameAnswersNFramesSooner) {
    std::vector<std::uint8_t> playing;
    {
        auto c = demo(0);
        script::Replay run(gameScript(), {});
        cabinet::HeadlessWindow win;
        for (std::int64_t t = 0; t < 1000; t++) ASSERT_EQ(run.Tick(*c, win, t).Run, cabinet::Status::Continue);
        c->SaveState(playing);
    }
    const std::vector<std::uint8_t> between =
        testfs::ReadByteValues(std::filesystem::path(CABINET_FIXTURES) / "v1-game.state");
    struct latencyCase {
        const char* Name;
        const std::vector<std::uint8_t>* State;
        const char* Key;
        std::int64_t At;     // ticks after the state the key goes down
        std::int64_t Plain;  // frames without run-ahead
    };
    const latencyCase cases[] = {
        {"left, playing", &playing, "Left", 0, 1},
        {"left, playing, later", &playing, "Left", 3, 1},
        {"right, playing", &playing, "Right", 0, 1},
        {"fire, playing", &playing, "Z", 0, 1},
        // Between ships the next one comes at its time, whenever the key goes down.
        {"left, between ships", &between, "Left", 0, 31},
        {"left, between ships, later", &between, "Left", 3, 28},
    };
    for (const latencyCase& c : cases) {
        for (std::int64_t n = 0; n <= cabinet::MaxRunAhead; n++) {
            SCOPED_TRACE(std::string(c.Name) + ", run-ahead " + std::to_string(n));
            cabinet::Options o;
            o.Paths = {demoSet};
            o.RunAhead = n;
            const script::LatencyResult r = script::MeasureLatency(o, *c.State, *cabinet::KeyNamed(c.Key), c.At);
            ASSERT_TRUE(r.Ok()) << r.Error;
            EXPECT_EQ(r.Frames, std::max<std::int64_t>(0, c.Plain - n));
        }
    }
}

TEST(RunAhead, F7CyclesItWithAToast) {
    auto c = demo(0);
    cabinet::HeadlessWindow win;
    const auto f7 = static_cast<std::size_t>(*cabinet::KeyNamed("F7"));
    const char* toasts[] = {"RUN-AHEAD 1 FRAME", "RUN-AHEAD 2 FRAMES", "RUN-AHEAD 3 FRAMES", "RUN-AHEAD OFF"};
    for (std::int64_t i = 0; i < 4; i++) {
        cabinet::Input in;
        in.Pressed[f7] = in.Held[f7] = true;
        ASSERT_EQ(c->Update(in, win), cabinet::Status::Continue);
        EXPECT_EQ(c->Now().RunAhead, (i + 1) % 4);
        EXPECT_EQ(c->Now().Toast, toasts[i]);
        ASSERT_EQ(c->Update({}, win), cabinet::Status::Continue);  // the key let go
    }
}

// Frames run unheard for a stretch of a game: the same video RAM, cycles
// and frame count after every tick as the heard run, no sound while
// unheard, and sound again after.
TEST(RunAhead, UnheardFramesLeaveTheMachineAsHeardOnes) {
    const std::vector<script::Event> events = gameScript();
    auto heard = demo(0, false), mixed = demo(0, false);
    script::Replay heardRun(events, {}), mixedRun(events, {});
    cabinet::HeadlessWindow win;
    std::vector<float> sound(48000);
    for (std::int64_t t = 0; t < 1200; t++) {
        const bool unheard = (t >= 100 && t < 700) || t % 11 == 0;
        mixed->SetHeard(!unheard);
        ASSERT_EQ(heardRun.Tick(*heard, win, t).Run, cabinet::Status::Continue);
        ASSERT_EQ(mixedRun.Tick(*mixed, win, t).Run, cabinet::Status::Continue);
        (void)heard->TakeSound(sound);
        const std::size_t got = mixed->TakeSound(sound);
        if (unheard) {
            EXPECT_EQ(got, 0u) << t;
        } else {
            EXPECT_GT(got, 0u) << t;
        }
        ASSERT_EQ(mixed->Machine().VRAM, heard->Machine().VRAM) << t;
        ASSERT_EQ(mixed->Machine().CPU.Cycles, heard->Machine().CPU.Cycles) << t;
        ASSERT_EQ(mixed->Now().Frames, heard->Now().Frames) << t;
    }
    EXPECT_EQ(mixed->Draw(1278, 720).Canvas->Pix, heard->Draw(1278, 720).Canvas->Pix);
    EXPECT_EQ(mixed->Stats().Life, heard->Stats().Life);
}

}  // namespace

#endif
