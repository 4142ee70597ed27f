// A control tapped and let go between two ticks (down and up before the
// next tick takes the input) must reach the game as held for that tick,
// whatever the control and whatever the host hands it over: the runner's
// scripts, the recorder and its replay, the gamepads.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "board/io.h"
#include "cabinet/cabinet.h"
#include "cabinet/headless.h"
#include "script/record.h"
#include "cabinet/romset.h"
#include "script/script.h"
#include "support/file_bytes.h"
#include "support/process.h"

namespace {

// Each game control, by its script name, and the input byte's bit it holds.
struct Control {
    const char* Name;     // as a script writes it: "key Z", "pad A"
    std::uint8_t Bit;     // the In0 bit that goes low
};
constexpr Control controls[] = {
    {"key 1", board::InStart1},     {"key 2", board::InStart2},   {"key Left", board::InLeft},
    {"key Right", board::InRight},  {"key Z", board::InFire},     {"key Space", board::InFire},
    {"key LeftCtrl", board::InFire}, {"key X", board::InShield},  {"key LeftAlt", board::InShield},
    {"key Down", board::InShield},  {"key 5", board::InCoin},     {"pad A", board::InFire},
    {"pad B", board::InShield},     {"pad Start", board::InStart1}, {"pad X", board::InStart2},
    {"pad Y", board::InStart2},     {"pad Left", board::InLeft},  {"pad Right", board::InRight},
    {"pad Down", board::InShield},
};

constexpr std::int64_t tapTick = 7;

// A script that taps the control within one tick.
std::string tap(const Control& c) {
    const std::string at = std::to_string(tapTick) + " " + c.Name;
    return at + " down\n" + at + " up\n";
}

class Taps : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(testrom::write(dir.Path() / "set.zip", &why)) << why;
    }
    std::unique_ptr<cabinet::Cabinet> make() {
        cabinet::Options o;
        o.Paths = {(dir.Path() / "set.zip").string()};
        o.KeepFiles = false;
        auto r = cabinet::New(o, nullptr);
        EXPECT_TRUE(r.Cab) << r.Error;
        return std::move(r.Cab);
    }
    // The input byte the test program copied to RAM in tick t of a script.
    std::uint8_t seen(const std::string& script, std::int64_t t) {
        auto cab = make();
        const script::Result parsed = script::Parse(script);
        EXPECT_TRUE(parsed.Ok()) << parsed.Error;
        script::Player player(parsed.Events);
        cabinet::HeadlessWindow win;
        for (std::int64_t i = 0; i <= t; i++) (void)cab->Update(player.At(i), win);
        return cab->Machine().VRAM[0][testrom::MirrorOffset];
    }
    testzip::TempDir dir;
};

TEST_F(Taps, ATapWithinATickIsHeldForThatTick) {
    for (const Control& c : controls) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(seen(tap(c), tapTick - 1), board::InReleased);
        EXPECT_EQ(seen(tap(c), tapTick), board::Press(board::InReleased, c.Bit));
        // Only for that tick; the coin is a pulse of its own length.
        if (c.Bit != board::InCoin) {
            EXPECT_EQ(seen(tap(c), tapTick + 1), board::InReleased);
        }
    }
}

TEST_F(Taps, ARecordedTapReplaysAsATap) {
    // The recorder sees the tick's input as a host hands it over: pressed
    // and already released. What it writes must replay to the same byte.
    for (const Control& c : controls) {
        SCOPED_TRACE(c.Name);
        auto cab = make();
        const auto rec = dir.Path() / "tap.rec";
        script::Recorder r;
        ASSERT_TRUE(r.Open(rec, *cab).Ok());
        const script::Result parsed = script::Parse(tap(c));
        ASSERT_TRUE(parsed.Ok());
        script::Player player(parsed.Events);
        for (std::int64_t t = 0; t <= tapTick + 1; t++) r.Tick(t, player.At(t), 1278, 720, cabinet::Bindings{});
        ASSERT_TRUE(r.Close().Ok());
        const files::ReadResult text = files::ReadFileLimited(rec);
        ASSERT_TRUE(text.Ok());
        EXPECT_EQ(seen(text.Text, tapTick), board::Press(board::InReleased, c.Bit)) << text.Text;
        // Let go in the same tick: the replay holds it no longer than the tap.
        if (c.Bit != board::InCoin) {
            EXPECT_EQ(seen(text.Text, tapTick + 1), board::InReleased) << text.Text;
        }
    }
}

TEST_F(Taps, ReleasedAndPressedAgainWithinATick) {
    // Held, then let go and pushed again before the next tick: the replay
    // must see a fresh press, not only the level.
    auto cab = make();
    const auto rec = dir.Path() / "again.rec";
    script::Recorder r;
    ASSERT_TRUE(r.Open(rec, *cab).Ok());
    cabinet::Input in;
    const auto start = static_cast<std::size_t>(cabinet::Key::Num5);
    in.Held[start] = in.Pressed[start] = true;
    r.Tick(3, in, 1278, 720, cabinet::Bindings{});
    in.Pressed[start] = false;
    r.Tick(4, in, 1278, 720, cabinet::Bindings{});
    in.Pressed[start] = true;  // up and down again between ticks 4 and 5
    r.Tick(5, in, 1278, 720, cabinet::Bindings{});
    ASSERT_TRUE(r.Close().Ok());
    const files::ReadResult text = files::ReadFileLimited(rec);
    ASSERT_TRUE(text.Ok());
    EXPECT_NE(text.Text.find("5 key 5 up\n5 key 5 down\n"), std::string::npos) << text.Text;
    const script::Result parsed = script::Parse(text.Text);
    ASSERT_TRUE(parsed.Ok());
    script::Player player(parsed.Events);
    for (std::int64_t t = 0; t < 5; t++) (void)player.At(t);
    EXPECT_TRUE(player.At(5).pressed(cabinet::Key::Num5));
}

// What the recorder writes of the player's bindings: each once, when it
// differs from what the recording has; and the keys of the controls whose
// work is outside the run, as the player bound them, left out.
class RecordedBindings : public Taps {
protected:
    // The recording of the ticks' input, given with the bindings of each tick.
    std::string record(const std::vector<cabinet::Input>& ticks, const std::vector<cabinet::Bindings>& binds) {
        auto cab = make();
        const auto rec = dir.Path() / "binds.rec";
        script::Recorder r;
        EXPECT_TRUE(r.Open(rec, *cab).Ok());
        for (std::size_t t = 0; t < ticks.size(); t++)
            r.Tick(static_cast<std::int64_t>(t), ticks[t], 1278, 720, binds[t]);
        EXPECT_TRUE(r.Close().Ok());
        return files::ReadFileLimited(rec).Text;
    }
    static std::size_t count(const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
        return n;
    }
    static cabinet::Key named(const char* n) { return *cabinet::KeyNamed(n); }
};

TEST_F(RecordedBindings, EachBindingIsWrittenOnceAndAgainOnlyWhenItChanges) {
    cabinet::Bindings mine;
    (void)mine.BindKey(cabinet::Action::Fire, named("K"));
    cabinet::Bindings later = mine;
    (void)later.BindKey(cabinet::Action::Fire, named("J"));
    const std::string text = record(std::vector<cabinet::Input>(6), {mine, mine, mine, later, later, later});
    EXPECT_EQ(count(text, "bind "), 2U) << text;
    EXPECT_EQ(count(text, "0 bind Fire keys K pads A\n"), 1U) << text;
    EXPECT_EQ(count(text, "3 bind Fire keys J pads A\n"), 1U) << text;
}

TEST_F(RecordedBindings, TheKeysLeftOutAreThePlayersOwn) {
    // The save key moved to K; the default save key now fires.
    cabinet::Bindings mine;
    ASSERT_EQ(mine.BindKey(cabinet::Action::SaveState, named("K")), cabinet::BindResult::Bound);
    ASSERT_EQ(mine.BindKey(cabinet::Action::Fire, named("F5")), cabinet::BindResult::Bound);
    cabinet::Input in;
    for (const char* k : {"K", "F5"}) {
        in.Held[static_cast<std::size_t>(named(k))] = in.Pressed[static_cast<std::size_t>(named(k))] = true;
    }
    const std::string text = record({cabinet::Input{}, in}, {mine, mine});
    EXPECT_EQ(count(text, "key K "), 0U) << "the save key is no input of the run\n" << text;
    EXPECT_EQ(count(text, "1 key F5 down\n"), 1U) << "the key that fires is\n" << text;
}

#ifdef QUELBAR_RUNNER
TEST_F(Taps, TheRunnerHandsATapToTheGame) {
    for (const Control& c : controls) {
        SCOPED_TRACE(c.Name);
        testfs::WriteBytes(dir.Path() / "tap.txt", tap(c));
        const auto r = testproc::Run(dir.Path(), QUELBAR_RUNNER,
                                     "--frames " + std::to_string(tapTick + 1) + " --input " +
                                         testproc::Quoted(dir.Path() / "tap.txt") + " --dump-ram " +
                                         testproc::Quoted(dir.Path() / "ram.bin") + " " +
                                         testproc::Quoted(dir.Path() / "set.zip"));
        ASSERT_EQ(r.Status, 0) << r.Out;
        const auto ram = testfs::ReadByteValues(dir.Path() / "ram.bin");
        ASSERT_EQ(ram.size(), 8192u);
        EXPECT_EQ(ram[testrom::MirrorOffset], board::Press(board::InReleased, c.Bit));
    }
}
#endif

}  // namespace
