// The demo set played end to end through the headless runner: a scripted
// game (coin, start, move, fire, shield, every ship lost), with the play
// statistics the cabinet keeps checked afterwards, and pictures of the
// title screen and of play.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "support/process.h"
#include "video/png.h"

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

// Pixels that are not black: a blank picture has none.
std::int64_t litPixels(const video::Image& img) {
    std::int64_t n = 0;
    for (std::int64_t y = 0; y < img.H; y++)
        for (std::int64_t x = 0; x < img.W; x++) n += img.Get(x, y) != video::RGBA{0, 0, 0, 255};
    return n;
}

TEST_F(DemoPlayed, ScriptedGameIsCounted) {
    testproc::WriteText(dir / "game.txt",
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
    std::ifstream f(dir / "config" / "stats.json");
    std::ostringstream ss;
    ss << f.rdbuf();
    // The demo is deterministic: the same script always plays the same game,
    // ending when the last of three ships is lost.
    EXPECT_EQ(ss.str(),
              "{\n \"Games\": 1,\n \"Shots\": 3,\n \"Hits\": 1,\n \"Shields\": 1,\n \"Motherships\": 1,\n"
              " \"ShipsLost\": 3,\n \"BestScore\": 30\n}");
}

TEST_F(DemoPlayed, TitleAndPlayPicturesAreNotBlank) {
    auto title = run("--frames 120 --classic --png " + testproc::Quoted(dir / "title.png"));
    ASSERT_EQ(title.Status, 0) << title.Out;
    testproc::WriteText(dir / "start.txt", "30 key 5 down\n32 key 5 up\n60 key 1 down\n64 key 1 up\n");
    auto play = run("--frames 200 --plus --input " + testproc::Quoted(dir / "start.txt") + " --png " +
                    testproc::Quoted(dir / "play.png"));
    ASSERT_EQ(play.Status, 0) << play.Out;
    video::Image a, b;
    ASSERT_TRUE(video::ReadPNG((dir / "title.png").string(), a));
    ASSERT_TRUE(video::ReadPNG((dir / "play.png").string(), b));
    EXPECT_EQ(a.W, 208);
    EXPECT_EQ(b.W, 426);
    EXPECT_GT(litPixels(a), 2000);
    EXPECT_GT(litPixels(b), 2000);
}

}  // namespace

#endif
