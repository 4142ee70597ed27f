// The player's conveniences: pause and single frames, fast-forward, rewind,
// save-state slots, screenshots, help and volume; and which of them stay
// quiet while the DIP screen is open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cabinet/cabinet.h"
#include "cabinet/controls.h"
#include "cabinet/headless.h"
#include "cabinet/on_test_set.h"
#include "cabinet/romset.h"
#include "cabinet/overlay.h"
#include "cabinet/player.h"
#include "script/record.h"
#include "cabinet/rewind.h"
#include "script/script.h"
#include "script/session.h"
#include "cabinet/settings.h"
#include "cabinet/slotpicture.h"
#include "dipui/font.h"
#include "support/faulty_files.h"
#include "support/file_bytes.h"
#include "support/png_file.h"

namespace {

using cabinet::Cabinet;
using cabinet::Input;
using cabinet::Key;
using cabinet::Status;

class Conveniences : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(testrom::write(dir.Path() / "set.zip", &why)) << why;
        c = make();
        ASSERT_TRUE(c);
    }

    std::unique_ptr<Cabinet> make() { return testrom::Cabinet(dir.Path()); }
    // A cabinet whose files go to a disk on which step fails as a full one
    // does, kept in the folder named config (none with keepFiles off).
    cabinet::NewResult onFullDisk(testfs::FaultyFiles& disk, testfs::Call step, const std::string& config,
                                  bool keepFiles = true) {
        disk.Fail = step;
        disk.Code = ENOSPC;
        cabinet::Options o;
        o.Paths = {(dir.Path() / "set.zip").string()};
        o.ConfigDir = (dir.Path() / config).string();
        o.KeepFiles = keepFiles;
        o.Files = &disk;
        return cabinet::New(o, nullptr);
    }

    // One tick with key k pressed (and held for that tick only).
    Status key(Key k) {
        Input in;
        in.Pressed[static_cast<std::size_t>(k)] = true;
        in.Held[static_cast<std::size_t>(k)] = true;
        return c->Update(in, win);
    }
    // Ticks with k held and nothing pressed.
    void hold(Key k, int ticks) {
        Input in;
        in.Held[static_cast<std::size_t>(k)] = true;
        for (int i = 0; i < ticks; i++) c->Update(in, win);
    }
    void idle(int ticks) {
        for (int i = 0; i < ticks; i++) c->Update(Input{}, win);
    }
    std::vector<float> drainRing() {
        std::vector<float> s(c->SoundWaiting());
        s.resize(c->TakeSound(s));
        return s;
    }

    testzip::TempDir dir;
    cabinet::HeadlessWindow win;
    std::unique_ptr<Cabinet> c;
};

// F8 switches the picture between whole-factor and filling scaling, F4 the
// tube's look, each with a toast; the picture carries them to the window,
// placed as the scaling says, and both outlive the run in settings.json.
TEST_F(Conveniences, ScalingAndTheTubesLookAreSwitchedAndKept) {
    c->SetView(cabinet::View::Classic);  // 208 x 256: a whole factor leaves room on a 1278 x 720 screen
    cabinet::Picture p = c->Draw(1278, 720);
    EXPECT_EQ(p.Style, video::PictureStyle{});
    EXPECT_EQ(p.Scale, 2);
    ASSERT_EQ(key(*cabinet::KeyNamed("F8")), Status::Continue);
    EXPECT_EQ(c->Now().Toast, "SCALING: FILL");
    p = c->Draw(1278, 720);
    EXPECT_EQ(p.Style.Scale, video::Scaling::Fill);
    EXPECT_DOUBLE_EQ(p.Scale, 720.0 / 256) << "the height filled";
    EXPECT_DOUBLE_EQ(p.Y, 0);
    EXPECT_NEAR(p.X, (1278 - 208 * 720.0 / 256) / 2, 0.5) << "centred across";
    ASSERT_EQ(key(*cabinet::KeyNamed("F4")), Status::Continue);
    EXPECT_EQ(c->Now().Toast, "CRT LOOK ON");
    EXPECT_TRUE(c->Draw(1278, 720).Style.CRT);
    EXPECT_EQ(c->Now().Style, (video::PictureStyle{video::Scaling::Fill, true}));
    c->Close();
    const cabinet::Settings kept = cabinet::LoadSettings(dir.Path() / "config" / "settings.json");
    EXPECT_EQ(kept.Style, (video::PictureStyle{video::Scaling::Fill, true}));
    c = make();
    EXPECT_EQ(c->Now().Style, (video::PictureStyle{video::Scaling::Fill, true})) << "as settings.json says";
    ASSERT_EQ(key(*cabinet::KeyNamed("F8")), Status::Continue);
    EXPECT_EQ(c->Now().Toast, "SCALING: INTEGER");
    ASSERT_EQ(key(*cabinet::KeyNamed("F4")), Status::Continue);
    EXPECT_EQ(c->Now().Toast, "CRT LOOK OFF");
    EXPECT_EQ(c->Draw(1278, 720).Style, video::PictureStyle{});
}

TEST_F(Conveniences, PauseHoldsTheMachineAndNStepsOneFrame) {
    idle(10);
    const std::uint64_t before = c->Machine().Frames;
    (void)drainRing();
    key(Key::F2);
    EXPECT_TRUE(c->Now().Paused);
    idle(20);
    EXPECT_EQ(c->Machine().Frames, before);
    EXPECT_TRUE(drainRing().empty());  // silent
    key(Key::N);
    EXPECT_EQ(c->Machine().Frames, before + 1);
    EXPECT_TRUE(drainRing().empty());
    EXPECT_TRUE(c->Now().Paused);
    key(Key::Pause);  // the Pause key toggles too, and the game runs on in that tick
    EXPECT_FALSE(c->Now().Paused);
    EXPECT_EQ(c->Machine().Frames, before + 2);

    // A gamepad's guide button pauses on its push, not while held.
    Input in;
    in.NumPads = 1;
    in.Pads[0].Buttons[static_cast<std::size_t>(cabinet::Pad::Guide)] = true;
    c->Update(in, win);
    c->Update(in, win);
    EXPECT_TRUE(c->Now().Paused);
}

TEST_F(Conveniences, FastForwardRunsEightFramesSilently) {
    idle(5);
    (void)drainRing();
    const std::uint64_t before = c->Machine().Frames;
    const std::int64_t framesBefore = c->Now().Frames;
    hold(Key::Backquote, 3);
    EXPECT_EQ(c->Machine().Frames, before + 3 * cabinet::fastFrames);
    EXPECT_EQ(c->Now().Frames, framesBefore + 3 * cabinet::fastFrames);  // counted as played
    EXPECT_TRUE(drainRing().empty());
    idle(1);
    EXPECT_FALSE(drainRing().empty());
}

// Each frame's state, taken after the frame.
std::vector<std::uint8_t> stateOf(const Cabinet& c) {
    std::vector<std::uint8_t> s;
    c.SaveState(s);
    return s;
}

TEST_F(Conveniences, RewindGoesBackOneFrameATickAndPlaysOnFromThere) {
    std::vector<std::vector<std::uint8_t>> seen;
    Input in;
    for (int t = 0; t < 200; t++) {
        // Changing input, so that the states differ from frame to frame.
        in.Held = {};
        in.Held[static_cast<std::size_t>(t % 3 == 0 ? Key::Left : Key::Z)] = true;
        c->Update(in, win);
        seen.push_back(stateOf(*c));
    }
    (void)drainRing();
    hold(Key::Backspace, 50);
    EXPECT_TRUE(drainRing().empty());  // silent
    EXPECT_EQ(stateOf(*c), seen[199 - 50]);
    hold(Key::Backspace, 1);
    EXPECT_EQ(stateOf(*c), seen[199 - 51]);

    // Playing on records from the new present; going back lands on it.
    idle(3);
    hold(Key::Backspace, 3);
    EXPECT_EQ(stateOf(*c), seen[199 - 51]);
}

TEST_F(Conveniences, RewindKeepsHalfAMinuteWithinItsBudget) {
    Input in;
    for (int t = 0; t < 2000; t++) {
        in.Held = {};
        in.Held[static_cast<std::size_t>(t % 7 < 3 ? Key::Right : Key::X)] = true;
        c->Update(in, win);
    }
    EXPECT_GE(c->Now().RewindFrames, 1800u);
    EXPECT_LE(c->Now().RewindBytes, 32u << 20);
}

TEST(RewindHistory, OldestGoWhenTheBudgetIsFull) {
    cabinet::Rewind r(4096, 1000);
    std::vector<std::uint8_t> s(1000), out;
    for (int i = 0; i < 100; i++) {
        for (std::size_t k = 0; k < s.size(); k += 7) s[k] = static_cast<std::uint8_t>(i * 31 + k);
        r.Push(s);
    }
    EXPECT_LE(r.Bytes(), 4096u);
    EXPECT_GT(r.Frames(), 0u);
    EXPECT_LT(r.Frames(), 99u);
    const std::size_t n = r.Frames();
    for (std::size_t i = 0; i < n; i++) ASSERT_TRUE(r.Pop(out));
    EXPECT_FALSE(r.Pop(out));
}

TEST(RewindHistory, DifferencesOfUnequalLengthsRoundTrip) {
    struct Case {
        const char* Name;
        std::vector<std::uint8_t> A, B;
    };
    const Case cases[] = {
        {"equal", {1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"one byte", {1, 2, 3}, {1, 9, 3}},
        {"longer after", {1, 2, 3}, {1, 2, 3, 4, 5}},
        {"shorter after", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {1, 2}},
        {"empty before", {}, {7, 7, 7}},
        {"runs", std::vector<std::uint8_t>(300, 1), std::vector<std::uint8_t>(300, 2)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        std::vector<std::uint8_t> code, out;
        cabinet::EncodeDiff(k.B, k.A, code);  // the way back from B to A
        ASSERT_TRUE(cabinet::ApplyDiff(k.B, code, k.A.size(), out));
        EXPECT_EQ(out, k.A);
    }
    std::vector<std::uint8_t> out;
    const std::vector<std::uint8_t> bad = {0x80, 0x80, 0x80};  // a varint that never ends
    EXPECT_FALSE(cabinet::ApplyDiff({}, bad, 3, out));
}

TEST_F(Conveniences, SlotsSaveSwitchAndLoad) {
    idle(30);
    const auto before = static_cast<std::int64_t>(std::time(nullptr));
    key(Key::F5);
    c->Flush();  // the file is written on the writer's thread; its toast comes back
    EXPECT_EQ(c->Now().Toast, "STATE 1 SAVED");
    const std::vector<std::uint8_t> saved = stateOf(*c);
    ASSERT_TRUE(std::filesystem::exists(c->SlotPath(1)));
    EXPECT_EQ(c->SlotPath(1).parent_path().filename(), "states");
    // The slot's file carries the game's picture at half size and the time.
    const std::optional<cabinet::SlotPicture> pic = cabinet::ReadSlotPicture(testfs::ReadByteValues(c->SlotPath(1)));
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->Picture.W, 213);
    EXPECT_EQ(pic->Picture.H, 120);
    EXPECT_GE(pic->SavedAt, before);
    EXPECT_LE(pic->SavedAt, static_cast<std::int64_t>(std::time(nullptr)));

    key(Key::F6);
    EXPECT_EQ(c->Now().Toast, "SLOT 2 EMPTY");
    key(Key::F9);
    EXPECT_EQ(c->Now().Toast, "NO STATE IN SLOT 2");
    for (int i = 0; i < 3; i++) key(Key::F6);
    // Slot 1 again: its time, and its picture in a frame over the game.
    char when[32] = "";
    const std::time_t t = static_cast<std::time_t>(pic->SavedAt);
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", std::localtime(&t));
    EXPECT_EQ(c->Now().Toast, std::string("SLOT 1  ") + when);
    const video::Image& shown = *c->Draw(426, 240).Canvas;
    const video::RGBA frame = shown.Get(shown.X + 105, shown.Y + 43), inside = shown.Get(shown.X + 106, shown.Y + 44);
    EXPECT_EQ(frame, (video::RGBA{255, 220, 60, 255}));
    EXPECT_EQ(inside, pic->Picture.Get(0, 0));

    idle(40);
    std::vector<std::uint8_t> loaded;
    c->OnStateLoaded([&](std::span<const std::uint8_t> b) { loaded.assign(b.begin(), b.end()); });
    // The load comes first in its tick; that tick then runs on from it.
    Cabinet& ref = *c;
    auto other = make();
    ASSERT_TRUE(other->LoadState(saved).Ok());
    other->Update(Input{}, win);
    key(Key::F9);
    EXPECT_EQ(c->Now().Toast, "STATE 1 LOADED");
    EXPECT_FALSE(loaded.empty());
    EXPECT_TRUE(ref.Machine().VRAM == other->Machine().VRAM);
    EXPECT_EQ(ref.Machine().CPU.Cycles, other->Machine().CPU.Cycles);

    // A damaged slot file is refused and changes nothing: the tick runs on
    // from where it was, as the twin's does.
    ASSERT_TRUE(testfs::WriteBytes(c->SlotPath(1), "QUELBARS and then nonsense"));
    key(Key::F9);
    other->Update(Input{}, win);
    EXPECT_EQ(c->Now().Toast, "STATE 1 NOT LOADED");
    EXPECT_TRUE(ref.Machine().VRAM == other->Machine().VRAM);
    EXPECT_EQ(ref.Machine().CPU.Cycles, other->Machine().CPU.Cycles);
}

TEST_F(Conveniences, ASlotThatCouldNotBeWrittenSaysSo) {
    // Each step of the save that can fail: the player must never read
    // "SAVED" over a file that is not there.
    const testfs::Call steps[] = {testfs::Call::CreateNew, testfs::Call::Write, testfs::Call::Sync,
                                  testfs::Call::Replace};
    for (const testfs::Call step : steps) {
        SCOPED_TRACE(static_cast<int>(step));
        testfs::FaultyFiles disk;
        auto made = onFullDisk(disk, step, "faulty" + std::to_string(static_cast<int>(step)));
        ASSERT_TRUE(made.Cab) << made.Error;
        Cabinet& f = *made.Cab;
        Input in;
        in.Pressed[static_cast<std::size_t>(Key::F5)] = in.Held[static_cast<std::size_t>(Key::F5)] = true;
        f.Update(in, win);
        f.Flush();
        f.Update(Input{}, win);  // the writer's answer comes back in a tick
        EXPECT_EQ(f.Now().Toast, "STATE 1 NOT SAVED");
        EXPECT_GT(disk.Failed, 0);
        EXPECT_FALSE(std::filesystem::exists(f.SlotPath(1)));
        f.Close();
    }
}

// A screenshot that could not be saved says why, on the screen and on
// standard error, as the other saves do; one with no folder to go to too.
TEST_F(Conveniences, AScreenshotThatCouldNotBeWrittenSaysWhy) {
    struct shotCase {
        const char* Name;
        testfs::Call Step;
        bool KeepFiles;
        std::string Toast, Log;  // Log: what standard error's line ends with
    };
    const shotCase cases[] = {
        {"a full disk", testfs::Call::Write, true, "SCREENSHOT FAILED: NO SPACE LEFT ON DEVICE",
         ".png: no space left on device\n"},
        {"the file not replaced", testfs::Call::Replace, true, "SCREENSHOT FAILED: NO SPACE LEFT ON DEVICE",
         ".png: no space left on device\n"},
        {"no folder to keep files in", testfs::Call::None, false, "SCREENSHOT FAILED: NO FILE NAME",
         "the screenshot could not be saved to : no file name\n"},
    };
    for (const shotCase& k : cases) {
        SCOPED_TRACE(k.Name);
        testfs::FaultyFiles disk;
        auto made = onFullDisk(disk, k.Step, "shots", k.KeepFiles);
        ASSERT_TRUE(made.Cab) << made.Error;
        Cabinet& f = *made.Cab;
        Input in;
        in.Pressed[static_cast<std::size_t>(Key::F12)] = in.Held[static_cast<std::size_t>(Key::F12)] = true;
        f.Update(in, win);
        ::testing::internal::CaptureStderr();
        (void)f.Draw(1278, 720);
        f.Flush();
        f.Update(Input{}, win);  // the writer's answer comes back in a tick
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(f.Now().Toast, k.Toast);
        EXPECT_TRUE(log.starts_with("quelbar: the screenshot could not be saved to ")) << log;
        EXPECT_TRUE(log.ends_with(k.Log)) << log;
        f.Close();
    }
}

TEST(RewindHistory, StopsAtTheOldestFrameItKeeps) {
    // Beyond its frame limit the oldest frames go: going back reaches each
    // kept state exactly, in order, and then stops where it is.
    constexpr std::size_t keep = 10;
    cabinet::Rewind r(1u << 20, keep);
    std::vector<std::vector<std::uint8_t>> pushed;
    for (int i = 0; i < 25; i++) {
        std::vector<std::uint8_t> s(64 + (i % 3) * 5);
        for (std::size_t k = 0; k < s.size(); k++) s[k] = static_cast<std::uint8_t>(i * 7 + k * (i % 4 + 1));
        r.Push(s);
        pushed.push_back(s);
    }
    EXPECT_EQ(r.Frames(), keep);
    std::vector<std::uint8_t> out;
    for (std::size_t back = 1; back <= keep; back++) {
        ASSERT_TRUE(r.Pop(out)) << back;
        EXPECT_EQ(out, pushed[pushed.size() - 1 - back]) << back << " frames back";
    }
    const std::vector<std::uint8_t> oldest = out;
    EXPECT_FALSE(r.Pop(out));
    EXPECT_EQ(out, oldest) << "nothing older: the output stays as it was";
}

TEST_F(Conveniences, RewindStopsAtTheEndOfTheHistory) {
    // Held longer than the history reaches, rewind stays on the oldest
    // frame it has instead of going anywhere else: past a run's start, and
    // past the history's frame limit (a minute of frames).
    struct Case {
        const char* Name;
        int Ticks;
    };
    const Case cases[] = {{"the run's start", 40}, {"the frame limit", 3650}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        c = make();
        std::vector<std::uint8_t> oldest;
        const int kept = std::min(k.Ticks - 1, 3600);
        Input in;
        for (int t = 0; t < k.Ticks; t++) {
            in.Held = {};
            in.Held[static_cast<std::size_t>(t % 2 == 0 ? Key::Left : Key::Z)] = true;
            c->Update(in, win);
            if (t == k.Ticks - 1 - kept) oldest = stateOf(*c);
        }
        hold(Key::Backspace, kept + 50);
        // The machine as it was then; the pointer's idle count (part of the
        // cabinet's state) goes on counting the ticks, as it does anyway.
        auto then = make();
        ASSERT_TRUE(then->LoadState(oldest).Ok());
        EXPECT_TRUE(c->Machine().VRAM == then->Machine().VRAM);
        EXPECT_EQ(c->Machine().CPU.Cycles, then->Machine().CPU.Cycles);
        EXPECT_EQ(c->Now().Frames, k.Ticks - kept);
    }
}

TEST_F(Conveniences, ScreenshotIsTheCanvasAtItsOwnSize) {
    idle(5);
    key(Key::F12);
    (void)c->Draw(1278, 720);
    c->Flush();
    const std::filesystem::path shots = dir.Path() / "config" / "screenshots";
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(shots)) files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u);
    // The toast names the file, in the capitals the toast has.
    std::string name = files[0].filename().string();
    for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(c->Now().Toast, "SAVED " + name);
    EXPECT_LE(dipui::TextWidth(c->Now().Toast), 208) << "fits the classic view's canvas";
    video::Image img;
    ASSERT_TRUE(testfs::ReadPNG(files[0].string(), img));
    EXPECT_EQ(img.W, 426);  // the landscape canvas
    EXPECT_EQ(img.H, 240);
    // The picture as the game shows it: taken before the toast went over it.
    c->Say("");
    const cabinet::Picture p = c->Draw(1278, 720);
    EXPECT_TRUE(img.Pix == p.Canvas->Pix);
}

TEST_F(Conveniences, HelpShowsTheControlsAndHoldsTheGame) {
    idle(3);
    const std::uint64_t before = c->Machine().Frames;
    key(Key::F1);
    ASSERT_TRUE(c->Now().Help);
    EXPECT_EQ(key(Key::Escape), Status::Continue);  // closes the help, does not quit
    EXPECT_FALSE(c->Now().Help);
    key(Key::F1);
    const cabinet::Picture p = c->Draw(1278, 720);
    video::Image help = video::NewImage(426, 240);
    cabinet::DrawHelp(help, cabinet::Bindings{});
    EXPECT_TRUE(p.Canvas->Pix == help.Pix) << "the help screen";
    key(Key::F1);
    EXPECT_FALSE(c->Now().Help);
    EXPECT_EQ(c->Machine().Frames, before);  // no frame ran while it was open
}

TEST_F(Conveniences, VolumeAndMuteScaleTheSound) {
    // The test program writes the input byte to the sound registers, so the
    // sound is not silent; compare with a cabinet at full volume.
    auto ref = make();
    for (int i = 0; i < 3; i++) ref->Update(Input{}, win);
    for (int i = 0; i < 3; i++) key(Key::Minus);
    EXPECT_EQ(c->Now().Toast, "VOLUME 70%");
    EXPECT_EQ(c->Now().Volume, 70);
    (void)drainRing();
    std::vector<float> skip(ref->SoundWaiting());
    ref->TakeSound(skip);
    idle(3);
    for (int i = 0; i < 3; i++) ref->Update(Input{}, win);
    std::vector<float> full(ref->SoundWaiting());
    full.resize(ref->TakeSound(full));
    const std::vector<float> quiet = drainRing();
    ASSERT_EQ(quiet.size(), full.size());
    for (std::size_t i = 0; i < full.size(); i++) ASSERT_EQ(quiet[i], full[i] * 0.7f);

    key(Key::M);
    EXPECT_EQ(c->Now().Toast, "SOUND OFF");
    idle(2);
    for (const float v : drainRing()) ASSERT_EQ(v, 0.0f);
    // Kept in the settings for the next run.
    c->Flush();
    auto next = make();
    EXPECT_EQ(next->Now().Volume, 70);
    EXPECT_TRUE(next->Now().Muted);
    key(Key::M);
    EXPECT_EQ(c->Now().Toast, "VOLUME 70%");
    for (int i = 0; i < 5; i++) key(Key::Equals);
    EXPECT_EQ(c->Now().Volume, 100);
}

// With the DIP screen open only the keys that concern the whole program act
// (screenshot, volume); the rest belong to the game and wait.
TEST_F(Conveniences, GameKeysWaitWhileTheDIPScreenIsOpen) {
    key(Key::Tab);
    ASSERT_TRUE(c->Now().Dips);
    const Key quiet[] = {Key::F1, Key::F2, Key::Pause, Key::F5, Key::F9};
    for (const Key k : quiet) key(k);
    EXPECT_FALSE(c->Now().Help);
    EXPECT_FALSE(c->Now().Paused);
    c->Flush();
    EXPECT_FALSE(std::filesystem::exists(c->SlotPath(1)));
    const std::uint64_t before = c->Machine().Frames;
    hold(Key::Backspace, 3);  // no rewind: the board runs on
    hold(Key::Backquote, 3);  // no fast-forward: one frame a tick
    EXPECT_EQ(c->Machine().Frames, before + 6);
    key(Key::Minus);
    EXPECT_EQ(c->Now().Volume, 90);
    key(Key::F12);
    (void)c->Draw(1278, 720);
    c->Flush();
    EXPECT_EQ(c->Now().Toast.rfind("SAVED QUELBAR-", 0), 0u) << c->Now().Toast;
}

}  // namespace

namespace {

// The program's --record and --play around the cabinet: a recorded session
// played back with no input of the player's gives the same machine; the
// player's Escape still ends the playback.
TEST_F(Conveniences, SessionRecordsAndPlaysBack) {
    const std::filesystem::path rec = dir.Path() / "rec.txt";
    cabinet::Options ro;
    ro.Record = rec.string();
    script::Session a;
    ASSERT_TRUE(a.Start(*c, ro).Ok());
    for (int t = 0; t < 300; t++) {
        Input in;
        in.Held[static_cast<std::size_t>(t % 40 < 20 ? Key::Z : Key::Left)] = true;
        if (t % 40 == 0 || t % 40 == 20) in.Pressed[static_cast<std::size_t>(t % 40 < 20 ? Key::Z : Key::Left)] = true;
        if (t == 150) in.Pressed[static_cast<std::size_t>(Key::F2)] = in.Held[static_cast<std::size_t>(Key::F2)] = true;
        if (t == 160) in.Pressed[static_cast<std::size_t>(Key::N)] = in.Held[static_cast<std::size_t>(Key::N)] = true;
        if (t == 170) in.Pressed[static_cast<std::size_t>(Key::F2)] = in.Held[static_cast<std::size_t>(Key::F2)] = true;
        ASSERT_EQ(a.Update(in, win), Status::Continue);
        (void)a.Draw(1278, 720);
    }
    ASSERT_TRUE(a.Close().Ok());
    // Closed whole: its end line, at the last tick, tells it from one cut off.
    EXPECT_TRUE(testfs::ReadBytes(rec).ends_with("\n299 end\n"));

    auto other = make();
    cabinet::Options po;
    po.Play = rec.string();
    script::Session b;
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(b.Start(*other, po).Ok());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "a whole recording plays without a note";
    for (int t = 0; t < 300; t++) {
        ASSERT_EQ(b.Update(Input{}, win), Status::Continue);
        (void)b.Draw(1278, 720);
    }
    EXPECT_TRUE(c->Machine().VRAM == other->Machine().VRAM);
    EXPECT_EQ(c->Machine().CPU.Cycles, other->Machine().CPU.Cycles);
    Input esc;
    esc.Pressed[static_cast<std::size_t>(Key::Escape)] = esc.Held[static_cast<std::size_t>(Key::Escape)] = true;
    EXPECT_EQ(b.Update(esc, win), Status::Quit);

    cabinet::Options bad;
    bad.Play = (dir.Path() / "none.txt").string();
    script::Session n;
    EXPECT_EQ(n.Start(*other, bad).Error, bad.Play + ": the recording could not be read (no such file or directory)");
}

// A recording cut off before its end line (the program stopped without
// closing it) still plays what there is, and --play says it was cut off.
TEST_F(Conveniences, ARecordingWithoutItsEndLineStillPlaysWithANote) {
    const std::filesystem::path rec = dir.Path() / "cut.txt";
    testfs::WriteBytes(rec, "# quelbar 1.0.0 recording: play it with quelbar --play or quelbar-run --input\n"
                            "0 dsw 96\n0 view landscape\n0 plus off\n3 key Z down\n40 key Z up\n");
    cabinet::Options po;
    po.Play = rec.string();
    script::Session b;
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(b.Start(*c, po).Ok());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "quelbar: " + rec.string() + ": recording ends without its end line (cut off at tick 40)\n");
    for (int t = 0; t < 41; t++) ASSERT_EQ(b.Update(Input{}, win), Status::Continue);
    EXPECT_EQ(c->Now().Frames, 41);
}

TEST(ScriptEnd, TheEndLineSaysHowLongARecordingIs) {
    const std::string header = "# quelbar 1.0.0 recording: play it with quelbar --play or quelbar-run --input\n";
    struct endCase {
        const char* Name;
        std::string Text;
        std::int64_t Length;
        std::string CutOff;
    };
    const endCase cases[] = {
        {"a whole recording", header + "0 dsw 96\n5 key Z down\n90 end\n", 91, ""},
        {"cut off", header + "0 dsw 96\n5 key Z down\n", 6, "recording ends without its end line (cut off at tick 5)"},
        {"cut off before any tick", header, 0, "recording ends without its end line (cut off at tick 0)"},
        {"a script of one's own needs none", "5 key Z down\n9 key Z up\n", 10, ""},
        {"a script may end later than its last input", "5 key Z down\n30 end\n", 31, ""},
    };
    for (const endCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const script::Result r = script::Parse(c.Text);
        ASSERT_TRUE(r.Ok()) << r.Error;
        EXPECT_EQ(r.Length(), c.Length);
        EXPECT_EQ(r.CutOff(), c.CutOff);
    }
    EXPECT_EQ(script::Parse("5 end now\n").Error, "line 1: expected: TICK end");
}

TEST_F(Conveniences, ASessionRecordsAStateLoadAndReplaysItInItsTick) {
    // F5, different play, F9: the recording must hold the load (as a state
    // file beside it), and the replay must take it before the tick it
    // happened in, as the player's run did.
    const std::filesystem::path rec = dir.Path() / "load.rec";
    cabinet::Options ro;
    ro.Record = rec.string();
    script::Session a;
    ASSERT_TRUE(a.Start(*c, ro).Ok());
    constexpr int ticks = 120, saveAt = 20, loadAt = 70;
    for (int t = 0; t < ticks; t++) {
        Input in;
        in.Held[static_cast<std::size_t>(t < 50 ? Key::Right : Key::Z)] = true;
        if (t == saveAt) in.Pressed[static_cast<std::size_t>(Key::F5)] = in.Held[static_cast<std::size_t>(Key::F5)] = true;
        if (t == loadAt) in.Pressed[static_cast<std::size_t>(Key::F9)] = in.Held[static_cast<std::size_t>(Key::F9)] = true;
        ASSERT_EQ(a.Update(in, win), Status::Continue);
        if (t == saveAt) c->Flush();  // on the disk before the load asks for it
        (void)a.Draw(1278, 720);
    }
    ASSERT_TRUE(a.Close().Ok());
    EXPECT_EQ(c->Now().Toast, "STATE 1 LOADED");
    const files::ReadResult read = files::ReadFileLimited(rec);
    ASSERT_TRUE(read.Ok());
    const std::string& text = read.Text;
    EXPECT_NE(text.find(std::to_string(loadAt) + " state load.rec.1.state\n"), std::string::npos) << text;
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "load.rec.1.state"));

    auto other = make();
    cabinet::Options po;
    po.Play = rec.string();
    script::Session b;
    ASSERT_TRUE(b.Start(*other, po).Ok());
    for (int t = 0; t < ticks; t++) {
        ASSERT_EQ(b.Update(Input{}, win), Status::Continue);
        (void)b.Draw(1278, 720);
    }
    EXPECT_EQ(stateOf(*other), stateOf(*c));
    EXPECT_EQ(other->Now().Frames, c->Now().Frames);
}

TEST_F(Conveniences, ARecordingThatCouldNotBeWrittenFailsToClose) {
    // The input itself could not be written: a full disk.
    if (std::filesystem::exists("/dev/full")) {
        script::Recorder r;
        ASSERT_TRUE(r.Open("/dev/full", *c).Ok());
        Input in;
        for (int t = 0; t < 2000; t++) {
            in.Held[static_cast<std::size_t>(Key::Z)] = t % 2 == 0;
            r.Tick(t, in, 1278, 720, cabinet::Bindings{});
        }
        EXPECT_FALSE(r.Close().Ok());
    }
    // A state loaded during the session could not be kept beside it: its
    // name is taken by a folder.
    const std::filesystem::path rec = dir.Path() / "kept.rec";
    std::filesystem::create_directories(dir.Path() / "kept.rec.1.state" / "inside");
    script::Recorder r;
    ASSERT_TRUE(r.Open(rec, *c).Ok());
    r.Tick(0, Input{}, 1278, 720, cabinet::Bindings{});
    std::vector<std::uint8_t> state;
    c->SaveState(state);
    r.State(state);
    const cabinet::Outcome closed = r.Close();
    EXPECT_FALSE(closed.Ok());
    EXPECT_NE(closed.Error.find("kept.rec"), std::string::npos) << closed.Error;
}

}  // namespace

namespace {

// A window whose full screen nothing carries out, as on a display without a
// window manager.
class stubbornWindow final : public cabinet::Window {
public:
    bool FullScreen() const override { return false; }
    cabinet::Outcome SetFullScreen(bool) override { return {"no window manager"}; }
    void SetCursorVisible(bool) override {}
};

TEST_F(Conveniences, FullScreenThatCannotBeHadSaysWhy) {
    stubbornWindow w;
    Input in;
    in.Pressed[static_cast<std::size_t>(Key::F11)] = in.Held[static_cast<std::size_t>(Key::F11)] = true;
    c->Update(in, w);
    EXPECT_EQ(c->Now().Toast, "NO FULL SCREEN: NO WINDOW MANAGER");
    EXPECT_LE(dipui::TextWidth(c->Now().Toast), 208) << "fits the classic view's canvas";
    // Where it can be had, nothing is said.
    c->Say("");
    c->Update(in, win);
    EXPECT_TRUE(win.Full);
    EXPECT_EQ(c->Now().Toast, "");
}

}  // namespace
