#include "cabinet/cabinet.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cabinet/headless.h"
#include "cabinet/ring.h"
#include "cabinet/on_test_set.h"
#include "cabinet/overlay.h"
#include "cabinet/romset.h"
#include "cabinet/shot.h"
#include "support/file_bytes.h"

namespace {
namespace fs = std::filesystem;

using cabinet::Cabinet;
using cabinet::Input;
using cabinet::Key;
using cabinet::Pad;
using cabinet::Status;

std::string readText(const std::filesystem::path& p) { return testfs::ReadBytes(p); }

// A cabinet on the test ROM set, its files in a folder of its own.
class CabinetTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(testrom::write(dir.Path() / "set.zip", &why)) << why;
    }

    std::unique_ptr<Cabinet> make(cabinet::Options o = {}) { return testrom::Cabinet(dir.Path(), std::move(o)); }

    // Runs one tick with in, then clears the one-tick parts of in.
    Status tick(Cabinet& c, Input& in) {
        const Status s = c.Update(in, win);
        in.Pressed = {};
        in.Click = false;
        in.NumTouches = 0;
        return s;
    }

    static void press(Input& in, Key k) {
        in.Pressed[static_cast<std::size_t>(k)] = true;
        in.Held[static_cast<std::size_t>(k)] = true;
    }
    static void release(Input& in, Key k) { in.Held[static_cast<std::size_t>(k)] = false; }

    void shot(Cabinet& c) { testrom::Shot(c, win); }

    testzip::TempDir dir;
    cabinet::HeadlessWindow win;
};

TEST(Layout, OnePixelPerDevicePixel) {
    EXPECT_EQ(cabinet::Layout(853, 480, 1.5), (std::pair<std::int64_t, std::int64_t>{1279, 720}));
    EXPECT_EQ(cabinet::Layout(1278, 720, 1.0), (std::pair<std::int64_t, std::int64_t>{1278, 720}));
}

TEST_F(CabinetTest, MissingSetShowsTheProblem) {
    cabinet::Options o;
    o.Paths = {(dir.Path() / "absent.zip").string()};
    auto r = cabinet::New(o, nullptr);
    EXPECT_FALSE(r.Cab);
    EXPECT_EQ(r.Error.rfind("Could not load the ROMs:\nabsent.zip: ", 0), 0u) << r.Error;
}

TEST_F(CabinetTest, ScalingAndPointerMapping) {
    struct Case {
        const char* Name;
        std::int64_t W, H;
        bool Classic;
        double K, OX, OY;
    };
    const Case cases[] = {
        {"landscape at its design size", 1278, 720, false, 3, 0, 0},
        {"landscape, whole factor", 1000, 800, false, 2, 74, 160},
        {"landscape shrunk", 300, 200, false, 300.0 / 426.0, 0, (200 - 240 * (300.0 / 426.0)) / 2},
        {"classic", 1278, 720, true, 2, (1278 - 416) / 2.0, (720 - 512) / 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        cabinet::Options o;
        o.Classic = c.Classic;
        auto cab = make(o);
        EXPECT_EQ(cab->CanvasAt(10, 10), (std::pair<std::int64_t, std::int64_t>{-1, -1}));  // before any draw
        auto pic = cab->Draw(c.W, c.H);
        EXPECT_DOUBLE_EQ(pic.Scale, c.K);
        EXPECT_DOUBLE_EQ(pic.X, c.OX);
        EXPECT_DOUBLE_EQ(pic.Y, c.OY);
        EXPECT_EQ(pic.Canvas->W, c.Classic ? 208 : 426);
        // The picture's top-left pixel maps to canvas (0, 0).
        const auto [x, y] = cab->CanvasAt(static_cast<std::int64_t>(std::ceil(c.OX)),
                                        static_cast<std::int64_t>(std::ceil(c.OY)));
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
    }
}

TEST_F(CabinetTest, InputByte) {
    struct Case {
        const char* Name;
        std::vector<Key> Held;
        std::uint8_t Want;
    };
    const Case cases[] = {
        {"nothing", {}, 0xFF},
        {"left and right: left only", {Key::Left, Key::Right}, 0xBF},
        {"right", {Key::Right}, 0xDF},
        {"fire by Z", {Key::Z}, 0xEF},
        {"fire by Space", {Key::Space}, 0xEF},
        {"fire by left Control", {Key::LCtrl}, 0xEF},
        {"shield by X", {Key::X}, 0x7F},
        {"shield by left Alt", {Key::LAlt}, 0x7F},
        {"shield by Down", {Key::Down}, 0x7F},
        {"Up does nothing in the game", {Key::Up}, 0xFF},
        {"start one", {Key::Num1}, 0xFD},
        {"start two", {Key::Num2}, 0xFB},
        {"everything", {Key::Left, Key::Z, Key::X, Key::Num1, Key::Num2}, 0x29},
    };
    auto cab = make();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Input in;
        for (Key k : c.Held) in.Held[static_cast<std::size_t>(k)] = true;
        tick(*cab, in);
        EXPECT_EQ(cab->Machine().In0, c.Want);
        // The test program mirrors the byte into video RAM during the frame.
        EXPECT_EQ(cab->Machine().VRAM[0][testrom::MirrorOffset], c.Want);
    }
}

// The tracker is shown the game's bytes from page 0 even while the
// processor has page 1 selected, the control byte and the tune held in the
// top bits of sound register B.
TEST(Observe, TakesWorkRAMTheControlsAndTheTune) {
    assets::ROMs roms;
    board::Board b{roms};
    b.Page = 1;
    auto& ram = b.VRAM[0];
    ram[stats::RAMGameFlag] = 1;
    ram[stats::RAMLives] = 3;
    ram[stats::RAMScore] = 0x12;
    ram[stats::RAMScore + 1] = 0x34;
    ram[stats::RAMScore + 2] = 0x56;
    auto& other = b.VRAM[1];
    other[stats::RAMGameFlag] = 0;
    other[stats::RAMLives] = 9;
    other[stats::RAMScore] = 0x99;
    b.In0 = 0xEF;
    b.Snd.B = 0xBF;
    const stats::Observation o = cabinet::Observe(b);
    EXPECT_EQ(o.GameFlag, 1);
    EXPECT_EQ(o.Lives, 3);
    EXPECT_EQ(o.Score, (std::array<std::uint8_t, 3>{0x12, 0x34, 0x56}));
    EXPECT_EQ(o.In0, 0xEF);
    EXPECT_EQ(o.Tune, 2);
}

TEST_F(CabinetTest, GamepadDrivesTheInputByte) {
    auto cab = make();
    Input in;
    in.NumPads = 2;
    in.Pads[0].Buttons[static_cast<std::size_t>(Pad::A)] = true;
    in.Pads[1].X = 0.9;
    in.Pads[1].Buttons[static_cast<std::size_t>(Pad::Down)] = true;
    tick(*cab, in);
    EXPECT_EQ(cab->Machine().In0, 0xFF & 0xDF & 0xEF & 0x7F);
}

TEST_F(CabinetTest, CoinPulse) {
    auto cab = make();
    Input in;
    std::string bits;
    // Pressed at tick 0 and held: one pulse of four ticks. Pressed again at
    // tick 6 (after a release), the pulse restarts.
    for (int t = 0; t < 12; t++) {
        if (t == 0 || t == 6) press(in, Key::Num5);
        if (t == 5) release(in, Key::Num5);
        tick(*cab, in);
        bits += (cab->Machine().In0 & 1) ? '1' : '0';
    }
    EXPECT_EQ(bits, "000011000011");
}

TEST_F(CabinetTest, CoinPulsePausesWhileTheDipScreenIsOpen) {
    auto cab = make();
    Input in;
    press(in, Key::Num5);
    tick(*cab, in);  // pulse tick 1
    release(in, Key::Num5);
    press(in, Key::Tab);
    tick(*cab, in);  // pulse tick 2; the screen opens in this tick
    EXPECT_TRUE(cab->Now().Dips);
    for (int t = 0; t < 5; t++) {
        tick(*cab, in);
        EXPECT_EQ(cab->Machine().In0, 0xFF);
    }
    press(in, Key::Escape);
    tick(*cab, in);  // closes; the board still sees nothing
    EXPECT_FALSE(cab->Now().Dips);
    std::string bits;
    for (int t = 0; t < 4; t++) {
        tick(*cab, in);
        bits += (cab->Machine().In0 & 1) ? '1' : '0';
    }
    EXPECT_EQ(bits, "0011");  // the two remaining pulse ticks
}

TEST_F(CabinetTest, EscapeClosesTheDipScreenThenQuits) {
    auto cab = make();
    Input in;
    press(in, Key::Tab);
    EXPECT_EQ(tick(*cab, in), Status::Continue);
    press(in, Key::Escape);
    EXPECT_EQ(tick(*cab, in), Status::Continue);
    EXPECT_FALSE(cab->Now().Dips);
    const auto frames = cab->Now().Frames;
    press(in, Key::Escape);
    EXPECT_EQ(tick(*cab, in), Status::Quit);
    EXPECT_EQ(cab->Now().Frames, frames);  // the quitting tick runs no frame
}

TEST_F(CabinetTest, EmbeddedEscapeDropsARunningGameFirst) {
    cabinet::Options o;
    o.Embedded = true;
    auto cab = make(o);
    Input in;
    for (int i = 0; i < 3; i++) tick(*cab, in);
    cab->WorkRAM()[stats::RAMGameFlag] = 1;  // as the game marks a game in progress
    tick(*cab, in);
    ASSERT_TRUE(cab->Stats().Active);
    const auto frames = cab->Now().Frames;
    press(in, Key::Escape);
    EXPECT_EQ(tick(*cab, in), Status::Continue);
    EXPECT_EQ(cab->Now().Frames, frames);
    EXPECT_FALSE(cab->Stats().Active);
    EXPECT_EQ(cab->Machine().CPU.PC, 0);  // restarted, and no frame ran since
    press(in, Key::Escape);
    EXPECT_EQ(tick(*cab, in), Status::Quit);
}

TEST_F(CabinetTest, GamepadQuitWorksWithTheDipScreenOpen) {
    auto cab = make();
    Input in;
    press(in, Key::Tab);
    tick(*cab, in);
    in.NumPads = 1;
    in.Pads[0].Buttons[static_cast<std::size_t>(Pad::Back)] = true;
    in.Pads[0].Buttons[static_cast<std::size_t>(Pad::Start)] = true;
    int quitAt = -1;
    for (int t = 1; t <= 60 && quitAt < 0; t++)
        if (tick(*cab, in) == Status::Quit) quitAt = t;
    EXPECT_EQ(quitAt, 60);
}

TEST_F(CabinetTest, ToastLastsOneHundredNineteenDraws) {
    cabinet::Options o;
    o.Classic = true;
    auto cab = make(o);
    Input in;
    press(in, Key::P);
    tick(*cab, in);
    EXPECT_EQ(cab->Now().Toast, "QUELBAR+ ON");  // the classic view starts with the panels off
    EXPECT_TRUE(cab->Now().Panels);
    int shown = 1;
    while (!cab->Now().Toast.empty()) {
        tick(*cab, in);
        shown += !cab->Now().Toast.empty();
    }
    EXPECT_EQ(shown, 119);
    // The toast strip sits on whichever canvas is shown, here the portrait one.
    press(in, Key::P);
    tick(*cab, in);
    EXPECT_EQ(cab->Now().Toast, "QUELBAR+ OFF");
    auto pic = cab->Draw(1278, 720);
    // "QUELBAR+ OFF" is 47 pixels wide: the strip spans columns 76 to 130, rows 223 to 233.
    EXPECT_EQ(pic.Canvas->Get(77, 223), (video::RGBA{0, 0, 0, 255}));
    EXPECT_NE(pic.Canvas->Get(77, 222), (video::RGBA{0, 0, 0, 255}));
    EXPECT_NE(pic.Canvas->Get(75, 223), (video::RGBA{0, 0, 0, 255}));
}

TEST_F(CabinetTest, IdleCursorHidesOnTheHundredTwentyFirstTick) {
    auto cab = make();
    Input in;
    in.Mouse = {50, 50};
    tick(*cab, in);  // the pointer moved
    for (int t = 1; t <= 120; t++) {
        tick(*cab, in);
        ASSERT_TRUE(win.CursorVisible) << t;
    }
    tick(*cab, in);
    EXPECT_FALSE(win.CursorVisible);
    in.Click = true;
    tick(*cab, in);
    EXPECT_TRUE(win.CursorVisible);
}

TEST_F(CabinetTest, DipButtonHoverAndClick) {
    auto cab = make();
    Input in;
    (void)cab->Draw(1278, 720);  // scale 3, no offsets
    in.Mouse = {104 * 3, 236 * 3};
    tick(*cab, in);
    EXPECT_TRUE(cab->Now().ButtonLit);
    in.Mouse = {105 * 3, 230 * 3};
    tick(*cab, in);
    EXPECT_FALSE(cab->Now().ButtonLit);
    // While a game runs the button ignores the pointer.
    in.Mouse = {20 * 3, 225 * 3};
    // The game's flag in its work RAM (which the test program leaves alone)
    // starts a game and keeps it running.
    cab->WorkRAM()[stats::RAMGameFlag] = 1;
    tick(*cab, in);
    in.Click = true;
    tick(*cab, in);
    EXPECT_TRUE(cab->Stats().Active);
    EXPECT_FALSE(cab->Now().ButtonLit);
    EXPECT_FALSE(cab->Now().Dips);
    cab->WorkRAM()[stats::RAMGameFlag] = 0;
    tick(*cab, in);
    EXPECT_FALSE(cab->Stats().Active);
    in.Click = true;
    tick(*cab, in);
    EXPECT_TRUE(cab->Now().Dips);
    EXPECT_EQ(cab->Now().DipFocus, -1);
}

TEST_F(CabinetTest, GamepadOpensWithFocusAndNeedsAFreshPush) {
    auto cab = make();
    Input in;
    in.NumPads = 1;
    auto& pad = in.Pads[0];
    pad.Buttons[static_cast<std::size_t>(Pad::LS)] = true;
    pad.Buttons[static_cast<std::size_t>(Pad::Right)] = true;
    tick(*cab, in);
    ASSERT_TRUE(cab->Now().Dips);
    EXPECT_EQ(cab->Now().DipFocus, 0);
    pad.Buttons[static_cast<std::size_t>(Pad::LS)] = false;
    tick(*cab, in);  // d-pad still held: no step
    EXPECT_EQ(cab->Now().DipFocus, 0);
    pad.Buttons[static_cast<std::size_t>(Pad::Right)] = false;
    tick(*cab, in);
    pad.Buttons[static_cast<std::size_t>(Pad::Right)] = true;
    tick(*cab, in);
    EXPECT_EQ(cab->Now().DipFocus, 1);
    // A on switch 2 flips bit 1 of the switch byte.
    pad.Buttons[static_cast<std::size_t>(Pad::A)] = true;
    tick(*cab, in);
    EXPECT_EQ(cab->Machine().DSW0, 0x62);
    // B closes at once.
    pad.Buttons[static_cast<std::size_t>(Pad::B)] = true;
    tick(*cab, in);
    EXPECT_FALSE(cab->Now().Dips);
}

TEST_F(CabinetTest, KeysDriveTheDipScreen) {
    auto cab = make();
    Input in;
    press(in, Key::Tab);
    tick(*cab, in);
    press(in, Key::Left);  // from no focus, any step focuses the first item
    tick(*cab, in);
    EXPECT_EQ(cab->Now().DipFocus, 0);
    press(in, Key::Up);
    tick(*cab, in);
    EXPECT_EQ(cab->Now().DipFocus, 12);  // wrapped to CLOSE
    press(in, Key::Enter);
    tick(*cab, in);
    EXPECT_FALSE(cab->Now().Dips);
}

TEST_F(CabinetTest, TouchActivatesADipItem) {
    auto cab = make();
    Input in;
    press(in, Key::Tab);
    tick(*cab, in);
    (void)cab->Draw(1152, 648);  // the DIP screen at scale 3
    in.Touches[0] = {(14 + 5) * 3.0, (38 + 10) * 3.0};  // switch 1
    in.NumTouches = 1;
    tick(*cab, in);
    EXPECT_EQ(cab->Machine().DSW0, 0x61);
    EXPECT_EQ(cab->Now().DipFocus, 0);
}

TEST_F(CabinetTest, ResetKeyWorksEverywhereAndSays) {
    auto cab = make();
    Input in;
    for (int i = 0; i < 2; i++) tick(*cab, in);
    press(in, Key::F3);
    tick(*cab, in);
    EXPECT_EQ(cab->Now().Toast, "MACHINE RESET");
    for (int i = 1; i < 119; i++) tick(*cab, in);
    EXPECT_EQ(cab->Now().Toast, "MACHINE RESET") << "up for 119 ticks after its own";
    tick(*cab, in);
    EXPECT_EQ(cab->Now().Toast, "");
}

TEST_F(CabinetTest, FullScreenToggles) {
    auto cab = make();
    Input in;
    press(in, Key::F11);
    tick(*cab, in);
    EXPECT_TRUE(win.Full);
    press(in, Key::Tab);
    tick(*cab, in);
    press(in, Key::F11);
    tick(*cab, in);  // also while the DIP screen is open
    EXPECT_FALSE(win.Full);
}

TEST_F(CabinetTest, SettingsAreSavedOnTogglesAndClose) {
    const auto file = dir.Path() / "config" / "settings.json";
    {
        auto cab = make();
        EXPECT_EQ(cab->Now().Shown, cabinet::View::Landscape);
        EXPECT_TRUE(cab->Now().Panels);
        Input in;
        press(in, Key::L);
        tick(*cab, in);
        cab->Flush();  // the settings are written on the writer's thread
        EXPECT_EQ(readText(file), "{\n \"View\": 1,\n \"Plus\": true,\n \"DSW0\": 96,\n \"Volume\": 100,\n \"Mute\": false,\n \"RunAhead\": 0,\n \"Scale\": \"integer\",\n \"CRT\": false\n}");
        cab->SetSwitches(0x61);
        cab->Close();
        EXPECT_EQ(readText(file), "{\n \"View\": 1,\n \"Plus\": true,\n \"DSW0\": 97,\n \"Volume\": 100,\n \"Mute\": false,\n \"RunAhead\": 0,\n \"Scale\": \"integer\",\n \"CRT\": false\n}");
    }
    auto again = make();
    EXPECT_EQ(again->Now().Shown, cabinet::View::Classic);
    EXPECT_EQ(again->Machine().DSW0, 0x61);
    cabinet::Options o;
    o.Plus = true;  // the command line overrides the stored view
    auto plus = make(o);
    EXPECT_EQ(plus->Now().Shown, cabinet::View::Landscape);
    EXPECT_TRUE(plus->Now().Panels);
}

// A host that keeps the settings itself: a settings.json in its folder is
// neither taken nor written, the statistics still are.
TEST_F(CabinetTest, SettingsLeftToTheHost) {
    const auto config = dir.Path() / "config";
    std::filesystem::create_directories(config);
    const std::string foreign = "{\"View\": 1, \"Plus\": false, \"DSW0\": 97, \"Volume\": 0, \"Mute\": true}";
    ASSERT_TRUE(testfs::WriteBytes(config / "settings.json", foreign));
    cabinet::Options o;
    o.KeepSettings = false;
    auto cab = make(o);
    EXPECT_EQ(cab->Now().Shown, cabinet::View::Landscape);
    EXPECT_TRUE(cab->Now().Panels);
    EXPECT_EQ(cab->Machine().DSW0, 0x60);
    EXPECT_EQ(cab->Now().Volume, 100);
    EXPECT_FALSE(cab->Now().Muted);
    Input in;
    press(in, Key::L);
    tick(*cab, in);
    shot(*cab);
    cab->Close();
    EXPECT_EQ(readText(config / "settings.json"), foreign);
    EXPECT_TRUE(std::filesystem::exists(config / "stats.json"));
}

TEST_F(CabinetTest, StatisticsSavedEvery600TicksOnlyWhenChanged) {
    const auto file = dir.Path() / "config" / "stats.json";
    auto cab = make();
    Input in;
    for (int t = 0; t < 600; t++) tick(*cab, in);
    cab->Flush();
    EXPECT_FALSE(std::filesystem::exists(file));
    shot(*cab);  // two ticks
    for (int t = 0; t < 597; t++) tick(*cab, in);
    cab->Flush();
    EXPECT_FALSE(std::filesystem::exists(file));
    tick(*cab, in);
    cab->Flush();
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(cab->Stats().Dirty);
}

// A player's damaged files outlive the run that could not read them.
TEST_F(CabinetTest, DamagedFilesAreKeptAsideByTheSavesOfTheRun) {
    const auto config = dir.Path() / "config";
    std::filesystem::create_directories(config);
    const std::string settingsText = R"({"View": 1, "Plus": false, "DSW0": 97,})";
    const std::string statsText = R"({"Games": 12, "Shots": "many"})";
    ASSERT_TRUE(testfs::WriteBytes(config / "settings.json", settingsText));
    ASSERT_TRUE(testfs::WriteBytes(config / "stats.json", statsText));

    auto cab = make();
    EXPECT_EQ(cab->Stats().Life.Games, 12) << "what could be read is taken";
    shot(*cab);  // a game begins, and a shot
    ::testing::internal::CaptureStderr();
    cab->Close();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("settings.json could not be read (not valid JSON); kept as settings.json.bad"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("stats.json could not be read (a member of the wrong type); kept as stats.json.bad"),
              std::string::npos)
        << err;
    EXPECT_EQ(readText(config / "settings.json.bad"), settingsText);
    EXPECT_EQ(readText(config / "stats.json.bad"), statsText);
    EXPECT_EQ(readText(config / "stats.json"), stats::Encode({13, 1, 0, 0, 0, 0, 0}));
}

TEST_F(CabinetTest, SoundReachesTheRing) {
    auto cab = make();
    Input in;
    for (int t = 0; t < 60; t++) tick(*cab, in);
    // 799 stereo frames for the first tick, 800 after: a second's worth, less
    // the quarter second the ring keeps at most.
    EXPECT_EQ(cab->SoundWaiting(), 24000u);
}

// An audio output whose device may be missing; it pulls from the ring only
// when the test says so, as a device's thread would.
class fakeAudio final : public cabinet::AudioOut {
public:
    bool HasDevice = true;
    cabinet::Ring* Pulling = nullptr;

    cabinet::AudioOpened Open(std::int64_t wantRate) override {
        if (HasDevice) return {wantRate, ""};
        return {0, "audio: Couldn't open audio device: No such file or directory"};
    }
    cabinet::Outcome Start(cabinet::Ring& ring, std::int64_t) override {
        Pulling = &ring;
        return {};
    }
    void Stop() override { Pulling = nullptr; }
    // What a device pulls in one 60 Hz tick at 48000 frames per second.
    void Pull() {
        std::array<std::uint8_t, 800 * 4> bytes{};
        if (Pulling) Pulling->Read(bytes);
    }
};

// Without a sound device the game plays on, its frames unheard: no sound is
// made only to be thrown away, and nothing piles up or is trimmed. With one,
// the sound is drained as fast as it is made.
TEST_F(CabinetTest, MissingSoundDevicePlaysUnheard) {
    struct audioCase {
        const char* Name;
        bool HasDevice;
        std::string Notice;  // empty: none
    };
    const audioCase cases[] = {
        {"a sound device", true, ""},
        {"no sound device", false,
         "no sound device, playing without sound: audio: Couldn't open audio device: No such file or directory"},
    };
    for (const audioCase& c : cases) {
        SCOPED_TRACE(c.Name);
        fakeAudio audio;
        audio.HasDevice = c.HasDevice;
        cabinet::Options o;
        o.Paths = {(dir.Path() / "set.zip").string()};
        o.ConfigDir = (dir.Path() / "config").string();
        auto r = cabinet::New(o, &audio);
        EXPECT_EQ(r.Notice, c.Notice);
        ASSERT_NE(r.Cab, nullptr) << r.Error;
        Cabinet& cab = *r.Cab;
        EXPECT_EQ(audio.Pulling != nullptr, c.HasDevice) << "only a device pulls from the ring";
        EXPECT_EQ(cab.Now().NoDevice, !c.HasDevice);
        EXPECT_EQ(cab.Now().Toast, c.HasDevice ? "" : "NO SOUND DEVICE");
        // Beyond the little the ring is kept at for a device's clock (50 ms).
        Input in;
        const auto most = static_cast<std::size_t>(2 * (2400 + 800 + 2));
        for (int t = 0; t < 60; t++) {
            tick(cab, in);
            audio.Pull();
            EXPECT_LE(cab.SoundWaiting(), most) << "tick " << t;
        }
        if (!c.HasDevice) {
            EXPECT_EQ(cab.SoundWaiting(), 0u);
        }
        const cabinet::AudioLevels levels = cab.TakeAudioLevels();
        EXPECT_EQ(levels.Trimmed, 0);
        EXPECT_EQ(levels.Silence, 0);
        // A host asking for the sound again does not make a device appear.
        cab.SetHeard(true);
        tick(cab, in);
        if (!c.HasDevice) {
            EXPECT_EQ(cab.SoundWaiting(), 0u);
        }
        cab.Close();
        EXPECT_EQ(audio.Pulling, nullptr);
    }
}

// The start's messages do not hide each other: each shows for its time,
// the damaged file first, then the missing device, then the help hint.
TEST_F(CabinetTest, StartMessagesEachShowInTurn) {
    const fs::path config = dir.Path() / "config";
    fs::create_directories(config);
    testfs::WriteBytes(config / "settings.json", R"({"View": 3})");
    fakeAudio audio;
    audio.HasDevice = false;
    cabinet::Options o;
    o.Paths = {(dir.Path() / "set.zip").string()};
    o.ConfigDir = config.string();
    o.HelpHint = true;
    auto r = cabinet::New(o, &audio);
    ASSERT_NE(r.Cab, nullptr) << r.Error;
    Cabinet& cab = *r.Cab;
    Input in;
    struct shownFor {
        const char* Toast;
        std::int64_t Ticks;
    };
    const shownFor shown[] = {{"SETTINGS.JSON DAMAGED: KEPT AS SETTINGS.JSON.BAD", cabinet::startToastTicks},
                              {"NO SOUND DEVICE", cabinet::toastTicks},
                              {"F1 HELP", cabinet::startToastTicks},
                              {"", 1}};
    for (const shownFor& s : shown) {
        EXPECT_EQ(cab.Now().Toast, s.Toast);
        for (std::int64_t t = 0; t < s.Ticks - 1; t++) tick(cab, in);
        EXPECT_EQ(cab.Now().Toast, s.Toast) << "up for its whole time";
        tick(cab, in);
    }
    ::testing::internal::CaptureStderr();
    cab.Close();
    (void)::testing::internal::GetCapturedStderr();
}

}  // namespace
