// A real front end: RetroArch loads the core with the demo set on a virtual
// X server, runs a few hundred frames and saves a screenshot, which shows
// the runner's picture of the same frame at the front end's scale.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "assets/zipfile.h"
#include "support/process.h"
#include "support/png_file.h"

namespace {

constexpr std::int64_t shotFrame = 300;
// The screenshot is compared with the runner's pictures a few frames either
// side: when the front end counts its first frame is its own business.
constexpr std::int64_t slack = 3;

// The share of canvas pixels whose middle in the screenshot has the same
// colour, give or take a little for the front end's colour handling.
double matching(const video::Image& shot, const video::Image& canvas) {
    std::int64_t same = 0;
    for (std::int64_t y = 0; y < canvas.H; y++) {
        for (std::int64_t x = 0; x < canvas.W; x++) {
            const auto sx = static_cast<std::int64_t>((static_cast<double>(x) + 0.5) * static_cast<double>(shot.W) /
                                                      static_cast<double>(canvas.W));
            const auto sy = static_cast<std::int64_t>((static_cast<double>(y) + 0.5) * static_cast<double>(shot.H) /
                                                      static_cast<double>(canvas.H));
            const video::RGBA a = shot.Get(shot.X + sx, shot.Y + sy), b = canvas.Get(x, y);
            same += std::abs(a.R - b.R) <= 8 && std::abs(a.G - b.G) <= 8 && std::abs(a.B - b.B) <= 8;
        }
    }
    return static_cast<double>(same) / static_cast<double>(canvas.W * canvas.H);
}

TEST(RetroArch, ShowsTheDemosTitleScreen) {
    testzip::TempDir dir;
    const auto shot = dir.Path() / "shot.png";
    const auto r = testproc::Run(dir.Path(), QUELBAR_RETROARCH_SHOT,
                                 testproc::Quoted(QUELBAR_CORE) + " " + testproc::Quoted(DEMO_ZIP) + " " +
                                     std::to_string(shotFrame) + " " + testproc::Quoted(shot));
    if (r.Status == 77) GTEST_SKIP() << r.Out;
    ASSERT_EQ(r.Status, 0) << r.Out;
    const auto frames = dir.Path() / "frames";
    const auto run = testproc::Run(dir.Path(), QUELBAR_RUNNER,
                                   "--frames " + std::to_string(shotFrame + slack) + " --png-every 1 " +
                                       testproc::Quoted(frames) + " " + testproc::Quoted(DEMO_ZIP));
    ASSERT_EQ(run.Status, 0) << run.Out;

    video::Image got;
    ASSERT_TRUE(testfs::ReadPNG(shot.string(), got));
    // The front end shows the landscape canvas at a whole scale.
    EXPECT_EQ(got.W % 426, 0) << got.W;
    EXPECT_EQ(got.W * 240, got.H * 426) << got.W << "x" << got.H;
    double best = 0;
    std::int64_t bestFrame = 0;
    for (std::int64_t f = shotFrame - slack; f <= shotFrame + slack; f++) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(f));
        video::Image want;
        ASSERT_TRUE(testfs::ReadPNG((frames / name).string(), want)) << name;
        const double m = matching(got, want);
        if (m > best) {
            best = m;
            bestFrame = f;
        }
    }
    EXPECT_GE(best, 0.99) << "best match: runner frame " << bestFrame;
    std::printf("screenshot %lldx%lld matches the runner's frame %lld (%.2f %% of the pixels)\n",
                static_cast<long long>(got.W), static_cast<long long>(got.H), static_cast<long long>(bestFrame),
                best * 100);
}

// RetroArch's own features on the core, each compared with the runner's
// pictures of the attract mode (it changes every second frame): the frames
// a screenshot shows, as the runner frames it matches.
class RetroArchFeatures : public ::testing::Test {
protected:
    static constexpr std::int64_t runnerFrames = 940;

    static void SetUpTestSuite() {
        dir = new testzip::TempDir;
        const auto run = testproc::Run(dir->Path(), QUELBAR_RUNNER,
                                       "--frames " + std::to_string(runnerFrames) + " --png-every 1 " +
                                           testproc::Quoted(dir->Path() / "frames") + " " + testproc::Quoted(DEMO_ZIP));
        ASSERT_EQ(run.Status, 0) << run.Out;
        for (std::int64_t f = 1; f <= runnerFrames; f++) {
            char name[32];
            std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(f));
            video::Image img;
            ASSERT_TRUE(testfs::ReadPNG((dir->Path() / "frames" / name).string(), img)) << name;
            frames().push_back(std::move(img));
        }
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
        frames().clear();
    }
    static std::vector<video::Image>& frames() {
        static std::vector<video::Image> all;
        return all;
    }

    // RetroArch's screenshot after n frames with the settings given (the
    // core's information file found, so that RetroArch knows its states are
    // deterministic), as the runner frames it matches; empty with skipped
    // set when RetroArch is not there.
    std::set<std::int64_t> shot(std::int64_t n, const std::string& settings, const std::string& hold = "",
                                std::string* log = nullptr) {
        const auto png = dir->Path() / ("shot-" + std::to_string(count++) + ".png");
        const auto logFile = dir->Path() / "retroarch.log";
        const std::string core = QUELBAR_CORE;
        const std::string folder = core.substr(0, core.rfind('/'));
        std::string env = "RETROARCH_LOG=" + testproc::Quoted(logFile) + " ";
        if (!hold.empty()) env += "RETROARCH_HOLD=" + testproc::Quoted(hold) + " ";
        const auto r = testproc::Run(dir->Path(), "env",
                                     env + "bash " + testproc::Quoted(QUELBAR_RETROARCH_SHOT) + " " +
                                         testproc::Quoted(core) + " " + testproc::Quoted(DEMO_ZIP) + " " +
                                         std::to_string(n) + " " + testproc::Quoted(png) + " libretro_directory=" +
                                         testproc::Quoted(folder) + " libretro_info_path=" +
                                         testproc::Quoted(folder) + " " + settings);
        if (r.Status == 77) {
            skipped = true;
            return {};
        }
        EXPECT_EQ(r.Status, 0) << r.Out;
        if (log) *log = testproc::readText(logFile.string());
        video::Image got;
        if (!testfs::ReadPNG(png.string(), got)) {
            ADD_FAILURE() << "no screenshot";
            return {};
        }
        std::set<std::int64_t> at;
        for (std::size_t i = 0; i < frames().size(); i++) {
            if (matching(got, frames()[i]) >= 0.99) at.insert(static_cast<std::int64_t>(i) + 1);
        }
        return at;
    }

    bool skipped = false;

private:
    static inline testzip::TempDir* dir = nullptr;
    int count = 0;
};

// Run-ahead of one frame on a single instance: each screenshot shows what
// the run without it shows a frame later.
TEST_F(RetroArchFeatures, RunAheadOfOneFrameShowsTheNextFrameSooner) {
    constexpr std::int64_t n = 300;
    const std::string ahead = "run_ahead_enabled=true run_ahead_frames=1 run_ahead_secondary_instance=false";
    std::vector<std::set<std::int64_t>> plain, early;
    for (std::int64_t i = 0; i < 3; i++) plain.push_back(shot(n + i, ""));
    if (skipped) GTEST_SKIP() << "RetroArch is not installed";
    for (std::int64_t i = 0; i < 2; i++) early.push_back(shot(n + i, ahead));
    for (const auto& s : plain) ASSERT_FALSE(s.empty()) << "a screenshot matches no frame of the runner";
    EXPECT_NE(plain[0], plain[2]) << "the pictures do not move: nothing to compare";
    EXPECT_EQ(early[0], plain[1]);
    EXPECT_EQ(early[1], plain[2]);
}

// Rewind: held for two seconds early on, the screenshot at the end shows a
// frame from well before the last, and not the last. The attract mode comes
// back to the same pictures now and then, so a rewound picture may match
// later frames of the runner too: what counts is the earliest it matches.
TEST_F(RetroArchFeatures, RewindGoesBack) {
    constexpr std::int64_t n = 900;
    std::string log;
    const std::set<std::int64_t> at = shot(n, "rewind_enable=true", "r 1.0 2.0", &log);
    if (skipped) GTEST_SKIP() << "RetroArch is not installed";
    EXPECT_NE(log.find("Initializing rewind buffer"), std::string::npos) << log;
    EXPECT_EQ(log.find("Cannot use rewind"), std::string::npos);
    ASSERT_FALSE(at.empty()) << "the screenshot matches no frame of the runner";
    for (std::int64_t f = n - slack; f <= n + slack; f++) {
        EXPECT_EQ(at.count(f), 0U) << "the screenshot shows frame " << f << ", as without rewind";
    }
    EXPECT_LE(*at.begin(), n - 30) << "the earliest frame it shows: " << *at.begin();
    std::printf("after %lld frames with rewind held for two seconds, the picture is the runner's frame %lld\n",
                static_cast<long long>(n), static_cast<long long>(*at.begin()));
}

}  // namespace
