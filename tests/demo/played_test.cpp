// The demo set played end to end through the headless runner: a scripted
// game (coin, start, move, fire, shield, every ship lost), with the play
// statistics the cabinet keeps checked afterwards, and the runner's
// pictures of the title screen and of play against the golden corpus.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "golden/golden.h"
#include "support/file_bytes.h"
#include "support/process.h"
#include "support/png_file.h"

#ifdef QUELBAR_RUNNER

namespace {

class DemoPlayed : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir = std::filesystem::temp_directory_path() / ("quelbar-demo-" + std::to_string(rd()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    testproc::result run(const std::string& args) {
        return testproc::Run(dir, QUELBAR_RUNNER,
                             args + " --config-dir " + testproc::Quoted(dir / "config") + " " +
                                 testproc::Quoted(std::filesystem::path(DEMO_OUT) / "quelbar-demo.zip"));
    }
    std::filesystem::path dir;
};

// The picture the golden corpus expects after tick of the run name.
std::uint64_t corpusPicture(const std::string& name, std::int64_t tick) {
    const golden::ResultsOr want = golden::Parse(testfs::ReadBytes(std::filesystem::path(GOLDEN_DIR) / (name + ".expected")));
    EXPECT_TRUE(want.Ok()) << name << ": " << want.Error;
    for (const golden::Checkpoint& p : want.Value.Points)
        if (p.Tick == tick) return p.Picture;
    ADD_FAILURE() << name << " has no picture at tick " << tick;
    return 0;
}

TEST_F(DemoPlayed, ScriptedGameIsCounted) {
    testfs::WriteBytes(dir / "game.txt",
                        "30 key 5 down\n32 key 5 up\n"     // coin
                        "60 key 1 down\n64 key 1 up\n"     // start
                        "120 key Left down\n140 key Left up\n"
                        "150 key Z down\n152 key Z up\n"   // three shots, the first one hits
                        "200 key Z down\n202 key Z up\n"
                        "250 key Z down\n252 key Z up\n"
                        "300 key X down\n330 key X up\n"); // one shield
    auto r = run("--frames 1200 --input " + testproc::Quoted(dir / "game.txt") + " --png " +
                 testproc::Quoted(dir / "end.png"));
    ASSERT_EQ(r.Status, 0) << r.Out;
    const std::string stats = testfs::ReadBytes(dir / "config" / "stats.json");
    // The demo is deterministic: the same script always plays the same game,
    // ending when the last of three ships is lost.
    EXPECT_EQ(stats,
              "{\n \"Games\": 1,\n \"Shots\": 3,\n \"Hits\": 1,\n \"Shields\": 1,\n \"Motherships\": 1,\n"
              " \"ShipsLost\": 3,\n \"BestScore\": 30\n}");
}

// The runner's pictures are the cabinet's to the last pixel: the title in
// the classic view and a game's start in the landscape view with the
// panels, as the golden corpus pins them after the same input.
TEST_F(DemoPlayed, RunnerPicturesAreTheCorpusPictures) {
    auto title = run("--frames 120 --classic --png " + testproc::Quoted(dir / "title.png"));
    ASSERT_EQ(title.Status, 0) << title.Out;
    // The corpus's game begins with this coin and this start.
    testfs::WriteBytes(dir / "start.txt", "30 key 5 down\n33 key 5 up\n60 key 1 down\n64 key 1 up\n");
    auto play = run("--frames 180 --plus --input " + testproc::Quoted(dir / "start.txt") + " --png " +
                    testproc::Quoted(dir / "play.png"));
    ASSERT_EQ(play.Status, 0) << play.Out;
    video::Image a, b;
    ASSERT_TRUE(testfs::ReadPNG((dir / "title.png").string(), a));
    ASSERT_TRUE(testfs::ReadPNG((dir / "play.png").string(), b));
    EXPECT_EQ(a.W, 208);
    EXPECT_EQ(b.W, 426);
    EXPECT_EQ(golden::PictureHash(a), corpusPicture("attract-classic", 120));
    EXPECT_EQ(golden::PictureHash(b), corpusPicture("game", 180));
}

// Every file under root, as paths relative to it.
std::vector<std::string> filesUnder(const std::filesystem::path& root) {
    std::vector<std::string> all;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (!e.is_directory()) all.push_back(std::filesystem::relative(e.path(), root).generic_string());
    std::sort(all.begin(), all.end());
    return all;
}

// A scripted run is a test or a bug report on the player's own machine: it
// must not count its games in the player's statistics, nor make its view
// the player's next one. Only a folder named with --config-dir keeps files.
TEST_F(DemoPlayed, RunnerKeepsFilesOnlyInTheFolderNamedForThem) {
    const std::string playerSettings = "{\n \"View\": 1,\n \"Plus\": false,\n \"DSW0\": null\n}";
    const std::string playerStats = "{\n \"Games\": 7,\n \"BestScore\": 990\n}";
    struct Case {
        const char* Name;
        bool PlayerFiles;  // the player has settings (classic view) and statistics
        bool ConfigDir;
        const char* Args;
        std::int64_t Width;  // of the final picture: 426 landscape, 208 classic
    };
    constexpr Case cases[] = {
        {"no files yet, classic run", false, false, "--classic", 208},
        {"the player's files are neither read nor written", true, false, "", 426},
        {"a config folder keeps the run's files", true, true, "--classic", 208},
    };
    testfs::WriteBytes(dir / "game.txt", "30 key 5 down\n32 key 5 up\n60 key 1 down\n64 key 1 up\n"
                                          "150 key Z down\n152 key Z up\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto home = dir / "home", config = dir / "config";
        std::filesystem::remove_all(home);
        std::filesystem::remove_all(config);
        std::filesystem::create_directories(home);
        const auto player = home / ".config" / "quelbar";
        std::vector<std::string> before;
        if (c.PlayerFiles) {
            std::filesystem::create_directories(player);
            testfs::WriteBytes(player / "settings.json", playerSettings);
            testfs::WriteBytes(player / "stats.json", playerStats);
            before = {".config/quelbar/settings.json", ".config/quelbar/stats.json"};
        }
        std::string args = "--frames 1200 " + std::string(c.Args) + " --input " + testproc::Quoted(dir / "game.txt") +
                           " --png " + testproc::Quoted(dir / "end.png");
        if (c.ConfigDir) args += " --config-dir " + testproc::Quoted(config);
        args += ' ';
        args += testproc::Quoted(std::filesystem::path(DEMO_OUT) / "quelbar-demo.zip");
        std::string env = "HOME=";
        env += testproc::Quoted(home);
        env += " XDG_CONFIG_HOME=";
        env += testproc::Quoted(home / ".config");
        const auto r = testproc::RunApart(dir, QUELBAR_RUNNER, args, env);
        ASSERT_EQ(r.Status, 0) << r.Out << r.Err;

        EXPECT_EQ(filesUnder(home), before);
        if (c.PlayerFiles) {
            EXPECT_EQ(testproc::readText(player / "settings.json"), playerSettings);
            EXPECT_EQ(testproc::readText(player / "stats.json"), playerStats);
        }
        video::Image img;
        ASSERT_TRUE(testfs::ReadPNG((dir / "end.png").string(), img));
        EXPECT_EQ(img.W, c.Width);
        if (c.ConfigDir) {
            EXPECT_EQ(filesUnder(config), (std::vector<std::string>{"settings.json", "stats.json", "stats.json.lock"}));
            EXPECT_NE(testproc::readText(config / "stats.json").find("\"Games\": 1,"), std::string::npos);
        } else {
            EXPECT_FALSE(std::filesystem::exists(config));
        }
    }
}

}  // namespace

#endif
