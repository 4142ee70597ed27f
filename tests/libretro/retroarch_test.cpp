// A real front end: RetroArch loads the core with the demo set on a virtual
// X server, runs a few hundred frames and saves a screenshot, which shows
// the runner's picture of the same frame at the front end's scale.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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

}  // namespace
