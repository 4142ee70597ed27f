// The one headless run: what its observer is told, that stepping it in
// pieces runs exactly as running it whole, when it draws, and that a script
// file is read with one limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cabinet/cabinet.h"
#include "cabinet/headless.h"
#include "cabinet/romset.h"
#include "script/run.h"
#include "script/script.h"

namespace {

// Keys that go down and up at known ticks: the test program copies the
// input byte into both sound registers, so each tick's sound and RAM show
// exactly which ticks the script reached when.
constexpr const char* keys =
    "2 key 1 down\n5 key 1 up\n7 key Z down\n12 key Z up\n15 key Left down\n21 key Left up\n26 key X down\n";
constexpr std::int64_t ticks = 30;

// What a run gave after each tick.
struct seen {
    std::vector<std::int64_t> Ticks;             // as the observer was told them
    std::vector<std::vector<float>> Sound;       // each tick's
    std::vector<std::uint8_t> State;             // the state after the last
};

class OneRun : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(testrom::write(dir.Path() / "set.zip", &why)) << why;
    }
    cabinet::Options options() const {
        cabinet::Options o;
        o.Paths = {(dir.Path() / "set.zip").string()};
        o.KeepFiles = false;
        return o;
    }
    std::unique_ptr<script::Run> make(const std::string& text, script::Drawing draw = {}) {
        script::Result parsed = script::Parse(text);
        EXPECT_TRUE(parsed.Ok()) << parsed.Error;
        script::Run::Made m = script::Run::New(options(), script::Replay(std::move(parsed.Events), dir.Path()), draw);
        EXPECT_TRUE(m.Ok()) << m.Error;
        return std::move(m.R);
    }
    // Steps a run of the keys script by the pieces given, recording each tick.
    seen stepped(const std::vector<std::int64_t>& pieces) {
        seen s;
        const std::unique_ptr<script::Run> run = make(keys);
        if (!run) return s;
        for (const std::int64_t n : pieces) {
            const script::Run::Stepped r = run->Step(n, [&s](const script::TickReport& t) {
                s.Ticks.push_back(t.Ran);
                s.Sound.emplace_back(t.Sound.begin(), t.Sound.end());
                return true;
            });
            EXPECT_TRUE(r.Ok()) << r.Error;
            EXPECT_EQ(r.Ran, n);
        }
        EXPECT_EQ(run->Ticks(), ticks);
        run->Cab().SaveState(s.State);
        return s;
    }
    testzip::TempDir dir;
};

TEST_F(OneRun, TheObserverIsToldEachTickInOrderWithThatTicksSound) {
    // The same script played by hand into a cabinet of its own, its sound
    // taken after every tick.
    auto made = cabinet::New(options(), nullptr);
    ASSERT_TRUE(made.Ok()) << made.Error;
    cabinet::Cabinet& c = *made.Cab;
    cabinet::HeadlessWindow win;
    script::Replay replay(script::Parse(keys).Events, dir.Path());
    std::vector<std::vector<float>> want;
    for (std::int64_t t = 0; t < ticks; t++) {
        ASSERT_TRUE(replay.Tick(c, win, t).Lines.Ok());
        std::vector<float> sound(c.SoundWaiting());
        sound.resize(c.TakeSound(sound));
        want.push_back(sound);
    }
    ASSERT_FALSE(want[3].empty());
    ASSERT_NE(want[3], want[8]) << "the sound must show the input for the test to show anything";

    const seen got = stepped({ticks});
    ASSERT_EQ(got.Ticks.size(), static_cast<std::size_t>(ticks));
    for (std::int64_t t = 0; t < ticks; t++) {
        SCOPED_TRACE("tick " + std::to_string(t + 1));
        const auto i = static_cast<std::size_t>(t);
        EXPECT_EQ(got.Ticks[i], t + 1);
        EXPECT_EQ(got.Sound[i], want[i]);
    }
    std::vector<std::uint8_t> state;
    c.SaveState(state);
    EXPECT_EQ(got.State, state);
}

TEST_F(OneRun, SteppedInPiecesItRunsAsItDoesWhole) {
    struct Case {
        const char* Name;
        std::vector<std::int64_t> Pieces;
    };
    const Case cases[] = {
        {"a tick at a time", std::vector<std::int64_t>(ticks, 1)},
        {"uneven pieces across the key changes", {1, 6, 0, 8, 15}},
        {"the last tick alone", {ticks - 1, 1}},
    };
    const seen whole = stepped({ticks});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const seen pieces = stepped(c.Pieces);
        EXPECT_EQ(pieces.Ticks, whole.Ticks);
        EXPECT_EQ(pieces.Sound, whole.Sound);
        EXPECT_EQ(pieces.State, whole.State);
    }
}

// A caller that decides the input as it goes (an agent) gives it to each
// step: the script's input played that way runs as the script itself,
// while the script's other lines are still taken.
TEST_F(OneRun, InputGivenToEachStepRunsAsTheScriptsOwn) {
    // A switch line other than the machine's default, in both.
    constexpr const char* switches = "0 dsw 97\n";
    seen whole;
    {
        const std::unique_ptr<script::Run> run = make(std::string(switches) + keys);
        ASSERT_TRUE(run);
        ASSERT_TRUE(run->Step(ticks, [&whole](const script::TickReport& rep) {
                           whole.Ticks.push_back(rep.Ran);
                           whole.Sound.emplace_back(rep.Sound.begin(), rep.Sound.end());
                           return true;
                       }).Ok());
        run->Cab().SaveState(whole.State);
    }
    ASSERT_NE(whole.State, stepped({ticks}).State) << "the switch line must show in the state";
    seen given;
    const std::unique_ptr<script::Run> run = make(switches);
    ASSERT_TRUE(run);
    script::Player player(script::Parse(keys).Events);
    for (std::int64_t t = 0; t < ticks; t++) {
        const script::Run::Stepped r = run->Step(1, player.At(t), [&given](const script::TickReport& rep) {
            given.Ticks.push_back(rep.Ran);
            given.Sound.emplace_back(rep.Sound.begin(), rep.Sound.end());
            return true;
        });
        ASSERT_TRUE(r.Ok()) << r.Error;
    }
    run->Cab().SaveState(given.State);
    EXPECT_EQ(given.Ticks, whole.Ticks);
    EXPECT_EQ(given.Sound, whole.Sound);
    EXPECT_EQ(given.State, whole.State);
}

TEST_F(OneRun, AStepEndsWhereTheGameQuitsOrTheObserverStops) {
    const std::unique_ptr<script::Run> run = make("4 key Escape down\n");
    ASSERT_TRUE(run);
    std::int64_t told = 0;
    const script::Run::Stepped quit = run->Step(100, [&](const script::TickReport& t) {
        told = t.Ran;
        return true;
    });
    EXPECT_TRUE(quit.Quit);
    EXPECT_EQ(quit.Ran, 5);
    EXPECT_EQ(told, 5) << "the quitting tick is told too";

    const std::unique_ptr<script::Run> stopped = make(keys);
    ASSERT_TRUE(stopped);
    const script::Run::Stepped r = stopped->Step(100, [](const script::TickReport& t) { return t.Ran < 3; });
    EXPECT_TRUE(r.Stopped);
    EXPECT_EQ(r.Ran, 3);
    EXPECT_EQ(stopped->Ticks(), 3);
}

TEST_F(OneRun, ALineThatFailsStopsTheRunBeforeItsTick) {
    const std::unique_ptr<script::Run> run = make("3 state missing.state\n");
    ASSERT_TRUE(run);
    const script::Run::Stepped r = run->Step(10);
    EXPECT_EQ(r.Ran, 3);
    EXPECT_NE(r.Error.find("missing.state: the file could not be read"), std::string::npos) << r.Error;
    EXPECT_EQ(run->Ticks(), 3);
}

// Which ticks a run draws and on what screen: on its schedule, and every
// tick once a script's screen line was taken (unless the run keeps to the
// start screen).
TEST_F(OneRun, ItDrawsOnItsScheduleAndOnTheScriptsScreen) {
    struct Case {
        const char* Name;
        const char* Script;
        script::Drawing Draw;
        const char* Drawn;  // per tick from 1: 'x' drawn, '.' not
        double Scale;       // the canvas's magnification in the pictures drawn
    };
    const Case cases[] = {
        {"never", "", {0, true}, "..........", 0},
        {"every tick", "", {1, true}, "xxxxxxxxxx", 3},
        {"every third", "", {3, true}, "..x..x..x.", 3},
        {"the script's screen from its line on", "4 screen 852 480\n", {0, true}, "....xxxxxx", 2},
        {"the schedule on the script's screen", "0 screen 426 240\n", {4, true}, "xxxxxxxxxx", 1},
        {"the start screen, whatever the script names", "0 screen 426 240\n", {5, false}, "....x....x", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::unique_ptr<script::Run> run = make(c.Script, c.Draw);
        ASSERT_TRUE(run);
        std::string drawn;
        (void)run->Step(10, [&](const script::TickReport& t) {
            drawn += t.Drawn ? 'x' : '.';
            if (t.Drawn) {
                EXPECT_EQ(t.Drawn->Scale, c.Scale) << "tick " << t.Ran;
            }
            return true;
        });
        EXPECT_EQ(drawn, c.Drawn);
    }
}

// One limit for every script file: a byte more is refused, naming the
// limit, with no events and no text (the file is sparse, so nothing that
// large is written).
TEST_F(OneRun, AScriptFileOverTheLimitIsRefused) {
    struct Case {
        const char* Name;
        std::uintmax_t Size;
        bool Refused;
    };
    constexpr Case cases[] = {
        {"a script of a line", 13, false},
        {"one byte over", script::MaxBytes + 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::filesystem::path big = dir.Path() / "big.txt";
        {
            std::FILE* f = std::fopen(big.string().c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fputs("0 key Z down\n", f);
            std::fclose(f);
        }
        std::filesystem::resize_file(big, c.Size);  // sparse: nothing written
        const script::FileResult r = script::Read(big);
        EXPECT_EQ(r.Unreadable.empty(), !c.Refused) << r.Unreadable;
        if (c.Refused) {
            EXPECT_EQ(r.Unreadable, "larger than 256 MiB");
            EXPECT_TRUE(r.Text.empty());
            EXPECT_TRUE(r.Script.Events.empty());
            EXPECT_FALSE(r.Ok());
        } else {
            EXPECT_EQ(r.Text, "0 key Z down\n");
            EXPECT_EQ(r.Script.Events.size(), 1u);
        }
    }
}

}  // namespace
