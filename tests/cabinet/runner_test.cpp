// The headless runner end to end: a scripted run of the test ROM set, with
// the picture, the sound and the video RAM it writes checked from the files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cabinet/romset.h"
#include "support/process.h"
#include "video/png.h"

#ifdef QUELBAR_RUNNER

namespace {

using testproc::Bytes;
using testproc::WriteText;

testproc::result run(const std::filesystem::path& dir, const std::string& args) {
    return testproc::Run(dir, QUELBAR_RUNNER, args);
}

class Runner : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(testrom::write(dir.Path() / "set.zip", &why)) << why;
    }
    // A quoted path in the test's folder.
    std::string path(const char* name) const { return testproc::Quoted(dir.Path() / name); }
    testzip::TempDir dir;
};

TEST_F(Runner, ScriptedRunWritesPictureSoundAndRAM) {
    WriteText(dir.Path() / "input.txt",
              "# hold fire from tick 10, press left at the end\n"
              "10 key Z down\n"
              "29 key Left down\n");
    auto r = run(dir.Path(), "--frames 30 --input " + path("input.txt") + " --png " + path("shot.png") +
                                 " --wav " + path("sound.wav") + " --dump-ram " + path("ram.bin") +
                                 " --config-dir " + path("config") + " " + path("set.zip"));
    ASSERT_EQ(r.Status, 0) << r.Out;
    EXPECT_NE(r.Out.find("ticks 30, emulated 0.492 s"), std::string::npos) << r.Out;

    video::Image img;
    ASSERT_TRUE(video::ReadPNG((dir.Path() / "shot.png").string(), img));
    EXPECT_EQ(img.W, 426);  // the landscape canvas
    EXPECT_EQ(img.H, 240);
    EXPECT_EQ(img.Get(200, 120), (video::RGBA{255, 255, 255, 255}));  // the solid background tile
    EXPECT_EQ(img.Get(108, 0), (video::RGBA{30, 40, 90, 255}));       // a divider

    const auto ram = Bytes(dir.Path() / "ram.bin");
    ASSERT_EQ(ram.size(), 8192u);
    EXPECT_EQ(ram[testrom::MirrorOffset], 0xFF & 0xEF & 0xBF);  // fire and left in the last tick
    EXPECT_EQ(ram[0x800], 0x01);

    // 16-bit stereo at 48000 Hz: a 44-byte header, then 799 + 29 x 800 frames.
    const auto wav = Bytes(dir.Path() / "sound.wav");
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(wav[24] | wav[25] << 8 | wav[26] << 16, 48000);
    EXPECT_EQ(wav.size() - 44, (799u + 29u * 800u) * 4u);
    // The program writes the input byte to both sound registers, so a tune
    // plays: the recording is not silent.
    bool sound = false;
    for (std::size_t i = 44; i + 1 < wav.size(); i += 2) sound |= (wav[i] | wav[i + 1] << 8) != 0;
    EXPECT_TRUE(sound);

    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "config" / "settings.json"));
}

TEST_F(Runner, ClassicPicturesEveryFewTicks) {
    auto r = run(dir.Path(), "--frames 6 --png-every 3 " + path("frames") + " --classic --config-dir " +
                                 path("config") + " " + path("set.zip"));
    ASSERT_EQ(r.Status, 0) << r.Out;
    video::Image img;
    ASSERT_TRUE(video::ReadPNG((dir.Path() / "frames" / "frame-000003.png").string(), img));
    EXPECT_EQ(img.W, 208);
    EXPECT_EQ(img.H, 256);
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "frames" / "frame-000006.png"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "frames" / "frame-000004.png"));
}

TEST_F(Runner, EscapeInTheScriptEndsTheRun) {
    WriteText(dir.Path() / "input.txt", "4 key Escape down\n");
    auto r = run(dir.Path(), "--frames 100 --input " + path("input.txt") + " --config-dir " + path("config") + " " +
                                 path("set.zip"));
    ASSERT_EQ(r.Status, 0) << r.Out;
    EXPECT_NE(r.Out.find("ticks 5,"), std::string::npos) << r.Out;
}

TEST_F(Runner, BadCommandLinesAndScriptsExitWithStatusTwo) {
    WriteText(dir.Path() / "bad.txt", "0 key Z down\n12 key Hyper down\n");
    struct Case {
        const char* Name;
        std::string Args;
        const char* Says;
    };
    const Case cases[] = {
        {"frames not a number", "--frames ten", "--frames takes a whole number above 0"},
        {"frames zero", "--frames 0", "--frames takes a whole number above 0"},
        {"frames missing", "--frames", "--frames takes a whole number above 0"},
        {"png-every without folder", "--png-every 3", "--png-every takes"},
        {"unknown option", "--turbo", "unknown option '--turbo'"},
        {"unreadable script", "--input " + path("nope.txt"), "cannot read the input script"},
        {"script is a folder", "--input " + path("config"), "cannot read the input script"},
        {"bad script line", "--input " + path("bad.txt"), "line 2: unknown key name 'Hyper'"},
    };
    std::filesystem::create_directories(dir.Path() / "config");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto r = run(dir.Path(), path("set.zip") + " " + c.Args);
        EXPECT_EQ(r.Status, 2) << r.Out;
        EXPECT_NE(r.Out.find(c.Says), std::string::npos) << r.Out;
    }
}

TEST_F(Runner, IncompleteSetExitsWithTheProblemText) {
    auto r = run(dir.Path(), "--config-dir " + path("config") + " " + path("missing.zip"));
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Out.find("Could not load the ROMs:"), std::string::npos) << r.Out;
}

// A file of the right name but too short is listed as missing, like an
// absent one, and standard error says what was wrong with it.
TEST_F(Runner, ShortImagesAreNamedWithTheirSizes) {
    auto entries = testrom::entries();
    for (auto& e : entries) {
        if (e.Name == "ic46") e.Data.resize(100);
        if (e.Name == "mmi6301.ic41") e.Data.clear();
    }
    std::string why;
    ASSERT_TRUE(testzip::Write(dir.Path() / "short.zip", entries, &why)) << why;
    auto r = testproc::RunApart(dir.Path(), QUELBAR_RUNNER, path("short.zip"));
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("but these files are missing:\n ic46 mmi6301.ic41"), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("\nquelbar-run: ic46 in short.zip is 100 bytes; 2048 needed\n"
                         "quelbar-run: mmi6301.ic41 in short.zip is 0 bytes; 256 needed\n"),
              std::string::npos)
        << r.Err;
    EXPECT_EQ(r.Out, "");
}

}  // namespace

#endif
