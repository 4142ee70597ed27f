// The cabinet's settings and statistics files over a run: a save that fails
// is told on screen and on standard error, once, and tried again; programs
// sharing the folder add their statistics up; a recording played back
// saves nothing; a damaged file is shown on screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cabinet/cabinet.h"
#include "cabinet/inside.h"
#include "cabinet/headless.h"
#include "cabinet/overlay.h"
#include "cabinet/romset.h"
#include "script/script.h"
#include "script/session.h"
#include "cabinet/settings.h"
#include "dipui/font.h"
#include "stats/stats.h"
#include "support/faulty_files.h"
#include "support/file_bytes.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using cabinet::Cabinet;
using cabinet::Input;
using cabinet::Key;

std::string readText(const fs::path& p) { return testfs::ReadBytes(p); }

class SavesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(testrom::write(dir.Path() / "set.zip", &why)) << why;
    }

    std::unique_ptr<Cabinet> make(files::FileSystem* fs = nullptr) {
        cabinet::Options o;
        o.Paths = {(dir.Path() / "set.zip").string()};
        o.ConfigDir = config().string();
        o.Files = fs;
        auto r = cabinet::New(o, nullptr);
        EXPECT_TRUE(r.Cab) << r.Error;
        return std::move(r.Cab);
    }
    fs::path config() const { return dir.Path() / "config"; }

    // Ticks with nothing pressed; the toasts that came up are kept in said.
    void run(Cabinet& c, std::int64_t ticks) {
        for (std::int64_t t = 0; t < ticks; t++) {
            c.Update(Input{}, win);
            heard(c);
        }
    }
    void heard(const Cabinet& c) {
        const std::string now(c.Now().Toast);
        if (!now.empty() && now != last) said.push_back(now);
        last = now;
    }
    // How often text came up since said was last cleared.
    std::int64_t times(std::string_view text) const { return std::count(said.begin(), said.end(), text); }
    std::vector<std::string> said;
    std::string last;
    void press(Cabinet& c, Key k) {
        Input in;
        in.Pressed[static_cast<std::size_t>(k)] = true;
        in.Held[static_cast<std::size_t>(k)] = true;
        c.Update(in, win);
    }
    // A game with the given number of shots. The test program leaves the
    // game's flag alone, so the test sets it as the game would.
    void playGame(Cabinet& c, int shots) {
        c.WorkRAM()[stats::RAMGameFlag] = 1;
        run(c, 1);
        for (int i = 0; i < shots; i++) {
            press(c, Key::Z);
            run(c, 1);
        }
        c.WorkRAM()[stats::RAMGameFlag] = 0;
        run(c, 1);
    }

    testzip::TempDir dir;
    cabinet::HeadlessWindow win;
};

// Each of the two files, failing as a read-only folder makes it fail (as
// root too, whom permission bits do not stop).
enum class kept { Settings, Stats };

struct keptCase {
    const char* Name;
    kept Kind;
    const char* File;
    const char* Toast;
    const char* Log;  // what the line on standard error calls the contents
};

constexpr keptCase keptCases[] = {
    {"a volume change", kept::Settings, "settings.json", "SETTINGS NOT SAVED: PERMISSION DENIED", "settings"},
    {"a game's statistics", kept::Stats, "stats.json", "STATISTICS NOT SAVED: PERMISSION DENIED", "statistics"},
};

class FailingSaves : public SavesTest {
protected:
    // A change the file must keep, then as many ticks as bring the next
    // periodic save.
    void change(Cabinet& c, kept k) {
        if (k == kept::Settings) {
            press(c, Key::Minus);
        } else {
            playGame(c, 2);
        }
        run(c, cabinet::statsSaveTicks - c.Now().Frames % cabinet::statsSaveTicks);
        c.Flush();
        heard(c);
    }
    static std::string want(const Cabinet& c, kept k) {
        if (k == kept::Stats) return stats::Encode(c.Stats().Life);
        const cabinet::Readout now = c.Now();
        return cabinet::EncodeSettings(
            {now.Shown, now.Panels, c.Machine().DSW0, now.Volume, now.Muted});
    }
};

TEST_F(FailingSaves, AreToldOnceAndTriedAgainUntilTheyWork) {
    for (const keptCase& k : keptCases) {
        SCOPED_TRACE(k.Name);
        fs::remove_all(config());
        testfs::FaultyFiles disk;
        disk.Fail = testfs::Call::CreateNew;
        disk.Code = EACCES;
        auto c = make(&disk);
        const fs::path file = (config() / k.File).lexically_normal();

        said.clear();
        ::testing::internal::CaptureStderr();
        change(*c, k.Kind);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "quelbar: the " + std::string(k.Log) +
                                                                 " could not be saved to " + file.string() +
                                                                 ": permission denied\n");
        EXPECT_EQ(times(k.Toast), 1);
        EXPECT_LE(dipui::TextWidth(k.Toast), 200) << "wider than the classic view's toast";
        EXPECT_FALSE(fs::exists(file));

        // While the folder stays read-only every save is tried, and none
        // says so again.
        const int failed = disk.Failed;
        said.clear();
        ::testing::internal::CaptureStderr();
        change(*c, k.Kind);
        run(*c, cabinet::statsSaveTicks);
        c->Flush();
        heard(*c);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(times(k.Toast), 0);
        EXPECT_GE(disk.Failed, failed + 2) << "the saves are tried again";

        // Writable again: the next periodic save brings the latest state.
        disk.Fail = testfs::Call::None;
        run(*c, cabinet::statsSaveTicks);
        c->Flush();
        EXPECT_EQ(readText(file), want(*c, k.Kind));

        // A new failure after a save that worked is told again.
        disk.Fail = testfs::Call::CreateNew;
        said.clear();
        ::testing::internal::CaptureStderr();
        change(*c, k.Kind);
        EXPECT_NE(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(times(k.Toast), 1);

        // And what the run ends with still gets there once it can.
        disk.Fail = testfs::Call::None;
        ::testing::internal::CaptureStderr();
        c->Close();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(readText(file), want(*c, k.Kind));
    }
}

// A long reason is cut to what every canvas shows whole.
TEST(ToastLine, CapitalsCutToTheNarrowestCanvas) {
    EXPECT_EQ(cabinet::ToastLine("SETTINGS NOT SAVED: read-only file system"),
              "SETTINGS NOT SAVED: READ-ONLY FILE SYSTEM");
    const std::string cut = cabinet::ToastLine("STATISTICS NOT SAVED: resource temporarily unavailable");
    EXPECT_EQ(cut, "STATISTICS NOT SAVED: RESOURCE TEMPORARILY UNAV...");
    EXPECT_EQ(cut.size(), cabinet::toastChars);
    EXPECT_LE(dipui::TextWidth(cut) + 8, 208) << "the strip's margins included";
}

// A state that cannot be written says why in words, not by a number.
TEST_F(FailingSaves, AStateSaveSaysWhyInWords) {
    testfs::FaultyFiles disk;
    disk.Fail = testfs::Call::CreateNew;
    disk.Code = ENOSPC;
    auto c = make(&disk);
    ::testing::internal::CaptureStderr();
    press(*c, Key::F5);
    c->Flush();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(": no space left on device\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("error"), std::string::npos) << err;
    EXPECT_EQ(c->Now().Toast, "STATE 1 NOT SAVED");
}

// Two programs on one folder, each saving in turn after its games: the
// all-time counts are those of both, whoever saves last.
TEST_F(SavesTest, TwoCabinetsOnOneFolderAddUp) {
    auto a = make();
    auto b = make();
    playGame(*a, 2);
    a->Save();
    a->Flush();
    playGame(*b, 3);
    b->Save();
    b->Flush();
    playGame(*a, 1);
    a->Close();
    b->Close();
    EXPECT_EQ(readText(config() / "stats.json"), stats::Encode({.Games = 3, .Shots = 6}));
    EXPECT_EQ(a->Stats().Life, (stats::Counts{.Games = 3, .Shots = 6})) << "the panels show both programs' games";
}

// Statistics the player brings from elsewhere replace the all-time counts
// at once, in the panels and the file; the games played next add to them.
TEST_F(SavesTest, ImportedStatisticsReplaceTheCountsAndAreAddedTo) {
    auto c = make();
    playGame(*c, 2);  // counted, not saved yet: replaced too
    const stats::Counts brought{.Games = 40, .Shots = 400, .BestScore = 12345};
    EXPECT_EQ(c->ImportStats(brought), "");
    EXPECT_EQ(c->Now().Toast, "STATISTICS IMPORTED");
    EXPECT_EQ(c->Stats().Life, brought);
    EXPECT_EQ(readText(config() / "stats.json"), stats::Encode(brought));
    playGame(*c, 3);
    c->Close();
    EXPECT_EQ(readText(config() / "stats.json"), stats::Encode({.Games = 41, .Shots = 403, .BestScore = 12345}));
}

// An import that cannot be written changes nothing and says why; a run
// without files keeps no statistics to import into.
TEST_F(SavesTest, AnImportThatCannotBeWrittenChangesNothing) {
    testfs::FaultyFiles disk;
    auto c = make(&disk);
    playGame(*c, 1);
    c->Save();
    c->Flush();
    disk.Fail = testfs::Call::CreateNew;
    disk.Code = ENOSPC;
    EXPECT_EQ(c->ImportStats({.Games = 40}), "no space left on device");
    EXPECT_EQ(c->Stats().Life, (stats::Counts{.Games = 1, .Shots = 1}));
    EXPECT_EQ(readText(config() / "stats.json"), stats::Encode({.Games = 1, .Shots = 1}));

    cabinet::Options o;
    o.Paths = {(dir.Path() / "set.zip").string()};
    o.KeepFiles = false;
    auto bare = cabinet::New(o, nullptr);
    ASSERT_TRUE(bare.Cab) << bare.Error;
    EXPECT_EQ(bare.Cab->ImportStats({.Games = 40}), "statistics are not kept in this run");
    EXPECT_EQ(bare.Cab->Stats().Life, stats::Counts{});
}

// A damaged file is shown on screen at the start, not only on standard
// error, and before the help hint.
struct damagedCase {
    const char* Name;
    bool Settings, Stats;
    const char* Toast;  // empty: the help hint stays
};

constexpr damagedCase damagedCases[] = {
    {"settings.json", true, false, "SETTINGS.JSON DAMAGED: KEPT AS SETTINGS.JSON.BAD"},
    {"stats.json", false, true, "STATS.JSON DAMAGED: KEPT AS STATS.JSON.BAD"},
    {"both", true, true, "SETTINGS.JSON AND STATS.JSON DAMAGED: KEPT AS .BAD"},
    {"neither", false, false, ""},
};

TEST_F(SavesTest, DamagedFilesAreShownAtTheStart) {
    for (const damagedCase& d : damagedCases) {
        SCOPED_TRACE(d.Name);
        fs::remove_all(config());
        fs::create_directories(config());
        if (d.Settings) testfs::WriteBytes(config() / "settings.json", R"({"View": 3})");
        if (d.Stats) testfs::WriteBytes(config() / "stats.json", R"({"Games": 1,})");
        auto c = make();
        EXPECT_EQ(c->Now().Toast, d.Toast);
        if (d.Toast[0]) {
            run(*c, cabinet::toastTicks);
            EXPECT_EQ(c->Now().Toast, d.Toast) << "up longer than a toast's usual time";
        }
        EXPECT_LE(dipui::TextWidth(c->Now().Toast), 200) << "wider than the classic view's toast";
        ::testing::internal::CaptureStderr();
        c->Close();
        (void)::testing::internal::GetCapturedStderr();
        EXPECT_EQ(fs::exists(config() / "settings.json.bad"), d.Settings);
    }
}

// Damage that another program left while this one ran is found by the
// next save, kept aside and shown too.
TEST_F(SavesTest, DamageFoundByASaveIsShown) {
    auto c = make();
    playGame(*c, 1);
    c->Save();
    c->Flush();
    testfs::WriteBytes(config() / "stats.json", "\x89PNG");
    playGame(*c, 1);
    ::testing::internal::CaptureStderr();
    c->Save();
    c->Flush();
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("kept as stats.json.bad"), std::string::npos);
    EXPECT_EQ(c->Now().Toast, "STATS.JSON DAMAGED: KEPT AS STATS.JSON.BAD");
    EXPECT_EQ(readText(config() / "stats.json.bad"), "\x89PNG");
    EXPECT_EQ(readText(config() / "stats.json"), stats::Encode({.Games = 2, .Shots = 2}));
}

// A recording played back (--play) is not the player's: what it plays and
// the settings it changes reach no file, though the panels count along.
// Once the playback stops and the player takes over, the player's games
// count again, and the replayed one does not.
class Replay : public SavesTest {
protected:
    void SetUp() override {
        SavesTest::SetUp();
        fs::create_directories(config());
        testfs::WriteBytes(config() / "settings.json", settingsText);
        testfs::WriteBytes(config() / "stats.json", statsText);
    }
    // A recording of a session that changes the view and the volume and
    // fires every 30 ticks; extra lines go after the header.
    fs::path record(const std::string& extra) {
        std::string text = "0 dsw 97\n0 view classic\n0 plus off\n" + extra +
                           "20 key Minus down\n21 key Minus up\n30 key L down\n31 key L up\n";
        for (int t = 40; t < 800; t += 30)
            text += std::to_string(t) + " key Z down\n" + std::to_string(t + 2) + " key Z up\n";
        const fs::path p = dir.Path() / "rec.txt";
        testfs::WriteBytes(p, text);
        return p;
    }
    // Ticks of the session; the game's flag is set at gameAt.
    void play(script::Session& s, Cabinet& c, std::int64_t from, std::int64_t to, std::int64_t gameAt) {
        for (std::int64_t t = from; t < to; t++) {
            if (t == gameAt) c.WorkRAM()[stats::RAMGameFlag] = 1;
            s.Update(Input{}, win);
        }
    }

    const std::string settingsText = cabinet::EncodeSettings({cabinet::View::Landscape, true, 96});
    const std::string statsText = stats::Encode({.Games = 5, .Shots = 50});
};

TEST_F(Replay, APlayedBackGameIsSavedNowhere) {
    auto c = make();
    cabinet::Options o;
    o.Play = record("").string();
    script::Session s;
    ASSERT_TRUE(s.Start(*c, o).Ok());
    play(s, *c, 0, 2 * cabinet::statsSaveTicks, 35);  // two periodic saves pass
    EXPECT_EQ(c->Stats().Life.Games, 6) << "the panels count the replayed game";
    EXPECT_GT(c->Stats().Life.Shots, 50);
    EXPECT_EQ(c->Now().Shown, cabinet::View::Landscape) << "the recording's view was toggled back";
    EXPECT_EQ(c->Now().Volume, 90);
    ASSERT_TRUE(s.Close().Ok());
    c->Close();
    EXPECT_EQ(readText(config() / "stats.json"), statsText);
    EXPECT_EQ(readText(config() / "settings.json"), settingsText);
    EXPECT_FALSE(fs::exists(config() / "stats.json.bad"));
}

TEST_F(Replay, WhatThePlayerPlaysAfterAStoppedPlaybackCounts) {
    auto c = make();
    cabinet::Options o;
    o.Play = record("100 state missing.state\n").string();  // stops the playback at tick 100
    script::Session s;
    ASSERT_TRUE(s.Start(*c, o).Ok());
    play(s, *c, 0, 101, 35);
    ASSERT_EQ(c->Now().Toast, "PLAYBACK STOPPED");
    EXPECT_EQ(c->Stats().Life, (stats::Counts{.Games = 5, .Shots = 50})) << "the replayed game is taken back";

    // The replayed game runs out; the player starts one and fires twice.
    c->WorkRAM()[stats::RAMGameFlag] = 0;
    play(s, *c, 101, 103, 102);
    for (int i = 0; i < 2; i++) {
        Input fire;
        fire.Pressed[static_cast<std::size_t>(Key::Z)] = fire.Held[static_cast<std::size_t>(Key::Z)] = true;
        s.Update(fire, win);
        s.Update(Input{}, win);
    }
    ASSERT_TRUE(s.Close().Ok());
    c->Close();
    EXPECT_EQ(readText(config() / "stats.json"), stats::Encode({.Games = 6, .Shots = 52}));
}

#if defined(QUELBAR_RUNNER) && defined(DEMO_OUT)
// Two headless runners at once on one folder, each playing a game of the
// demo: every count in the file is twice one runner's, the best score that
// of one.
TEST_F(SavesTest, TwoRunnersAtOnceAddUp) {
    std::string script = "40 key 5 down\n43 key 5 up\n90 key 1 down\n93 key 1 up\n";
    for (int t = 200; t < 1200; t += 20) script += std::to_string(t) + " key Z down\n" + std::to_string(t + 3) + " key Z up\n";
    for (int t = 210; t < 1200; t += 60) script += std::to_string(t) + " key X down\n" + std::to_string(t + 3) + " key X up\n";
    testfs::WriteBytes(dir.Path() / "game.txt", script);
    const std::string demo = testproc::Quoted(fs::path(DEMO_OUT) / "quelbar-demo.zip");
    auto runIn = [&](const fs::path& logs, const fs::path& cfg) {
        fs::create_directories(logs);
        return testproc::Run(logs, QUELBAR_RUNNER,
                             "--frames 1300 --input " + testproc::Quoted(dir.Path() / "game.txt") + " --config-dir " +
                                 testproc::Quoted(cfg) + " " + demo);
    };

    const auto alone = runIn(dir.Path() / "alone", dir.Path() / "alone-config");
    ASSERT_EQ(alone.Status, 0) << alone.Out;
    stats::Tracker one = stats::New();
    ASSERT_EQ(one.Load(dir.Path() / "alone-config" / "stats.json").Status, files::LoadStatus::Read);
    ASSERT_GT(one.Life.Games, 0);
    ASSERT_GT(one.Life.Shots, 0);

    testproc::result first, second;
    std::thread a([&] { first = runIn(dir.Path() / "a", config()); });
    std::thread b([&] { second = runIn(dir.Path() / "b", config()); });
    a.join();
    b.join();
    ASSERT_EQ(first.Status, 0) << first.Out;
    ASSERT_EQ(second.Status, 0) << second.Out;
    stats::Tracker both = stats::New();
    ASSERT_EQ(both.Load(config() / "stats.json").Status, files::LoadStatus::Read);
    stats::Counts want = stats::Combine(one.Life, one.Life);
    EXPECT_EQ(both.Life, want);
}
#endif

}  // namespace
