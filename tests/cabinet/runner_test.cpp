// The headless runner end to end: a scripted run of the test ROM set, with
// the picture, the sound and the video RAM it writes checked from the files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "places/places.h"
#include "cabinet/romset.h"
#include "script/script.h"
#include "support/file_bytes.h"
#include "support/process.h"
#include "support/png_file.h"

#ifdef __linux__
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
extern char** environ;
#endif

#ifdef QUELBAR_RUNNER

namespace {

using testfs::ReadByteValues;
using testfs::WriteBytes;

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
    WriteBytes(dir.Path() / "input.txt",
              "# hold fire from tick 10, press left at the end\n"
              "10 key Z down\n"
              "29 key Left down\n");
    auto r = run(dir.Path(), "--frames 30 --input " + path("input.txt") + " --png " + path("shot.png") +
                                 " --wav " + path("sound.wav") + " --dump-ram " + path("ram.bin") +
                                 " --config-dir " + path("config") + " " + path("set.zip"));
    ASSERT_EQ(r.Status, 0) << r.Out;
    EXPECT_NE(r.Out.find("ticks 30, emulated 0.492 s"), std::string::npos) << r.Out;

    video::Image img;
    ASSERT_TRUE(testfs::ReadPNG((dir.Path() / "shot.png").string(), img));
    EXPECT_EQ(img.W, 426);  // the landscape canvas
    EXPECT_EQ(img.H, 240);
    EXPECT_EQ(img.Get(200, 120), (video::RGBA{255, 255, 255, 255}));  // the solid background tile
    EXPECT_EQ(img.Get(108, 0), (video::RGBA{30, 40, 90, 255}));       // a divider

    const auto ram = ReadByteValues(dir.Path() / "ram.bin");
    ASSERT_EQ(ram.size(), 8192u);
    EXPECT_EQ(ram[testrom::MirrorOffset], 0xFF & 0xEF & 0xBF);  // fire and left in the last tick
    EXPECT_EQ(ram[0x800], 0x01);

    // 16-bit stereo at 48000 Hz: a 44-byte header, then 799 + 29 x 800 frames.
    const auto wav = ReadByteValues(dir.Path() / "sound.wav");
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
    ASSERT_TRUE(testfs::ReadPNG((dir.Path() / "frames" / "frame-000003.png").string(), img));
    EXPECT_EQ(img.W, 208);
    EXPECT_EQ(img.H, 256);
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "frames" / "frame-000006.png"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "frames" / "frame-000004.png"));
}

// With --size the pictures are what a window of that size shows: the
// canvas magnified by 3 exactly at 1278x720; filled, with the tube's look,
// at 1920x1080.
TEST_F(Runner, PicturesComposedForAScreen) {
    const std::string set = " --config-dir " + path("config") + " " + path("set.zip");
    auto r = run(dir.Path(), "--frames 20 --png " + path("canvas.png") + set);
    ASSERT_EQ(r.Status, 0) << r.Out;
    r = run(dir.Path(), "--frames 20 --png " + path("three.png") + " --size 1278x720 --scale integer" + set);
    ASSERT_EQ(r.Status, 0) << r.Out;
    r = run(dir.Path(), "--frames 20 --png-every 20 " + path("frames") + " --size 1920x1080 --scale fill --crt" + set);
    ASSERT_EQ(r.Status, 0) << r.Out;

    video::Image canvas, three, tube;
    ASSERT_TRUE(testfs::ReadPNG((dir.Path() / "canvas.png").string(), canvas));
    ASSERT_TRUE(testfs::ReadPNG((dir.Path() / "three.png").string(), three));
    ASSERT_TRUE(testfs::ReadPNG((dir.Path() / "frames" / "frame-000020.png").string(), tube));
    ASSERT_EQ(three.W, 1278);
    ASSERT_EQ(three.H, 720);
    std::int64_t wrong = 0;
    for (std::int64_t y = 0; y < 720; y++)
        for (std::int64_t x = 0; x < 1278; x++) wrong += three.Get(x, y) != canvas.Get(x / 3, y / 3);
    EXPECT_EQ(wrong, 0);

    // The landscape canvas filled into 1920x1080 is 1917 wide from column 1.
    ASSERT_EQ(tube.W, 1920);
    ASSERT_EQ(tube.H, 1080);
    EXPECT_EQ(tube.Get(0, 540), (video::RGBA{0, 0, 0, 255}));
    EXPECT_EQ(tube.Get(1919, 540), (video::RGBA{0, 0, 0, 255}));
    // The white background tile at (200, 120), lines darker and lighter.
    int lo = 765, hi = 0;
    for (std::int64_t y = 536; y < 546; y++) {
        const video::RGBA c = tube.Get(902, y);
        lo = std::min(lo, c.R + c.G + c.B);
        hi = std::max(hi, c.R + c.G + c.B);
    }
    EXPECT_GT(hi, 600);
    EXPECT_GT(hi - lo, 30);
}

TEST_F(Runner, EscapeInTheScriptEndsTheRun) {
    WriteBytes(dir.Path() / "input.txt", "4 key Escape down\n");
    auto r = run(dir.Path(), "--frames 100 --input " + path("input.txt") + " --config-dir " + path("config") + " " +
                                 path("set.zip"));
    ASSERT_EQ(r.Status, 0) << r.Out;
    EXPECT_NE(r.Out.find("ticks 5,"), std::string::npos) << r.Out;
}

TEST_F(Runner, BadCommandLinesAndScriptsExitWithStatusTwo) {
    WriteBytes(dir.Path() / "bad.txt", "0 key Z down\n12 key Hyper down\n");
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
        {"size with one side", "--size 1920", "--size takes WIDTHxHEIGHT"},
        {"size of nothing", "--size 0x1080", "--size takes WIDTHxHEIGHT"},
        {"size past a picture's largest", "--size 9000x100", "--size takes WIDTHxHEIGHT"},
        {"size not in numbers", "--size wide", "--size takes WIDTHxHEIGHT"},
        {"size with a sign", "--size 640x-480", "--size takes WIDTHxHEIGHT"},
        {"unknown scaling", "--size 640x480 --scale stretch", "--scale takes integer or fill"},
        {"scaling without a size", "--png " + path("shot.png") + " --scale fill", "give its --size WxH"},
        {"the tube without a size", "--png " + path("shot.png") + " --crt", "give its --size WxH"},
    };
    std::filesystem::create_directories(dir.Path() / "config");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto r = run(dir.Path(), path("set.zip") + " " + c.Args);
        EXPECT_EQ(r.Status, 2) << r.Out;
        EXPECT_NE(r.Out.find(c.Says), std::string::npos) << r.Out;
    }
}

// A script larger than any script file may be is refused before the
// cabinet is made: nothing runs and nothing is written.
TEST_F(Runner, AScriptOverTheLimitIsRefusedAndNothingRuns) {
    const std::filesystem::path big = dir.Path() / "big.txt";
    WriteBytes(big, "0 key Z down\n");
    std::filesystem::resize_file(big, script::MaxBytes + 1);  // sparse: nothing more written
    auto r = run(dir.Path(), "--input " + path("big.txt") + " --png " + path("shot.png") + " " + path("set.zip"));
    EXPECT_EQ(r.Status, 2) << r.Out;
    EXPECT_NE(r.Out.find("cannot read the input script " + big.string() + " (larger than 256 MiB)"),
              std::string::npos)
        << r.Out;
    EXPECT_EQ(r.Out.find(", emulated "), std::string::npos) << r.Out;  // no run summary
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "shot.png"));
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

// A file that is there but cannot be read is called damaged, with its
// reason, beside the files that are really missing.
TEST_F(Runner, DamagedImagesAreNotCalledMissing) {
    auto entries = testrom::entries();
    for (auto& e : entries) {
        if (e.Name == "ic46") e.How = testzip::Method::Encrypt;
    }
    entries.erase(std::remove_if(entries.begin(), entries.end(), [](const auto& e) { return e.Name == "ic47"; }),
                  entries.end());
    std::string why;
    ASSERT_TRUE(testzip::Write(dir.Path() / "damaged.zip", entries, &why)) << why;
    auto r = testproc::RunApart(dir.Path(), QUELBAR_RUNNER, path("damaged.zip"));
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("but these files are missing:\n ic47\n\nand these files are damaged:\n ic46: damaged (encrypted)"),
              std::string::npos)
        << r.Err;
}

// Without --frames a script runs through its last line's tick; --frames
// still says how long.
TEST_F(Runner, AScriptSaysHowLongTheRunIs) {
    WriteBytes(dir.Path() / "input.txt", "10 key Z down\n45 key Z up   # the last line\n");
    WriteBytes(dir.Path() / "recording.txt",
              "# a recording's header: the run as it started\n0 dsw 97\n0 view classic\n0 plus off\n"
              "3 key 5 down\n130 key 5 up\n");
    WriteBytes(dir.Path() / "empty.txt", "# nothing but a comment\n");
    const std::string header = "# quelbar 1.0.0 recording: play it with quelbar --play or quelbar-run --input\n";
    WriteBytes(dir.Path() / "whole.txt", header + "0 dsw 97\n3 key 5 down\n130 key 5 up\n200 end\n");
    WriteBytes(dir.Path() / "cut.txt", header + "0 dsw 97\n3 key 5 down\n130 key 5 up\n");
    struct Case {
        const char* Name;
        std::string Args;
        const char* Says;
        std::string Note = "";  // standard error
    };
    const Case cases[] = {
        {"a recording through its end line", "--input " + path("whole.txt"), "ticks 201,"},
        {"a recording cut off", "--input " + path("cut.txt"), "ticks 131,",
         "quelbar-run: " + (dir.Path() / "cut.txt").string() +
             ": recording ends without its end line (cut off at tick 130)\n"},
        {"through the last line", "--input " + path("input.txt"), "ticks 46,"},
        {"--frames shorter than the script", "--frames 10 --input " + path("input.txt"), "ticks 10,"},
        {"--frames longer than the script", "--frames 70 --input " + path("input.txt"), "ticks 70,"},
        {"a recording", "--input " + path("recording.txt"), "ticks 131,"},
        {"a script without lines", "--input " + path("empty.txt"), "ticks 600,"},
        {"no script", "", "ticks 600,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto r = testproc::RunApart(dir.Path(), QUELBAR_RUNNER, c.Args + " " + path("set.zip"));
        EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
        EXPECT_NE(r.Out.find(c.Says), std::string::npos) << r.Out;
        EXPECT_EQ(r.Err, c.Note);
    }
}

// A run that fails, or whose sound cannot be written, leaves no sound file
// under the name: an older one stays as it was.
TEST_F(Runner, AFailedRunLeavesNoSoundFile) {
    WriteBytes(dir.Path() / "input.txt", "10 key Z down\n20 state gone.state\n");
    auto r = run(dir.Path(), "--frames 40 --input " + path("input.txt") + " --wav " + path("sound.wav") + " " +
                                 path("set.zip"));
    EXPECT_EQ(r.Status, 1) << r.Out;
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "sound.wav"));

    WriteBytes(dir.Path() / "old.wav", "an older file");
    r = run(dir.Path(), "--frames 40 --input " + path("input.txt") + " --wav " + path("old.wav") + " " + path("set.zip"));
    EXPECT_EQ(r.Status, 1) << r.Out;
    EXPECT_EQ(testproc::readText(dir.Path() / "old.wav"), "an older file");

    // A folder that is not there: said at once, before the run.
    r = run(dir.Path(), "--frames 40 --wav " + path("no/such/folder/sound.wav") + " " + path("set.zip"));
    EXPECT_EQ(r.Status, 1) << r.Out;
    EXPECT_NE(r.Out.find("sound.wav: cannot be written"), std::string::npos) << r.Out;
    EXPECT_EQ(r.Out.find("ticks"), std::string::npos) << r.Out;

    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"input.txt", "old.wav", "run.log", "set.zip"})) << "no temporary left";
}

// More sound than one WAV file holds is refused before the run, not after
// hours of it.
TEST_F(Runner, TooLongForAWAVIsRefusedAtOnce) {
    auto r = run(dir.Path(), "--frames 3000000 --wav " + path("sound.wav") + " " + path("set.zip"));
    EXPECT_EQ(r.Status, 2) << r.Out;
    EXPECT_NE(r.Out.find("--wav holds the sound of at most 1338830 ticks"), std::string::npos) << r.Out;
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "sound.wav"));
}

#ifdef __linux__
// The runner's largest resident set over a run, in KiB (-1 when it could not
// be started); standard output is dropped.
long runnerPeakKiB(const std::vector<std::string>& args, int& status) {
    std::vector<std::string> all{QUELBAR_RUNNER};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, QUELBAR_RUNNER, &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (spawned != 0) return -1;
    int st = 0;
    struct rusage ru{};
    if (wait4(pid, &st, 0, &ru) != pid) return -1;
    status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return ru.ru_maxrss;
}

// The sound goes to its file as the run goes: a long run takes no more
// memory with --wav than a short one. (Holding it would take 6.4 MB a
// thousand ticks: 128 MB here.)
TEST_F(Runner, SoundOfALongRunIsNotHeldInMemory) {
    const std::string wav = (dir.Path() / "long.wav").string();
    const std::string set = (dir.Path() / "set.zip").string();
    int status = -1;
    const long shortRun = runnerPeakKiB({"--frames", "1000", "--wav", wav, set}, status);
    ASSERT_EQ(status, 0);
    const long longRun = runnerPeakKiB({"--frames", "20000", "--wav", wav, set}, status);
    ASSERT_EQ(status, 0);
    EXPECT_LT(longRun - shortRun, 24 * 1024) << "short run " << shortRun << " KiB, long run " << longRun << " KiB";
    // All of it written: 800 stereo frames a tick, 4 bytes each, within a few frames.
    const double ticks = static_cast<double>(std::filesystem::file_size(wav) - 44) / (800.0 * 4.0);
    EXPECT_NEAR(ticks, 20000.0, 1.0);
}
#endif

// --bench runs on the demo set when no ROM set is named or found, so that
// any build can measure itself; --frames shortens its two runs.
TEST_F(Runner, BenchWithoutASetPlaysTheDemo) {
#ifdef DEMO_OUT
    places::SearchPlaces places;
    places.WorkDir = std::filesystem::current_path();
    places.ExeDir = std::filesystem::path(QUELBAR_RUNNER).parent_path();
    places.HomeDir = dir.Path();
    if (!places::FindROMs(places).empty()) GTEST_SKIP() << "a quelbar.zip is in one of the places searched";
    auto r = testproc::RunApart(dir.Path(), QUELBAR_RUNNER, "--bench --frames 30",
                                "HOME=" + testproc::Quoted(dir.Path()));
    ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
    const std::string said = "no ROM set named or found: the demo set, ";
    const std::size_t at = r.Out.find(said);
    ASSERT_NE(at, std::string::npos) << r.Out;
    const std::string named = r.Out.substr(at + said.size(), r.Out.find('\n', at) - at - said.size());
    EXPECT_EQ(places::PathFromUTF8(named), std::filesystem::path(DEMO_OUT) / "quelbar-demo.zip") << r.Out;
    EXPECT_NE(r.Out.find("game: 30 ticks"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("attract: 30 ticks"), std::string::npos) << r.Out;

    // A set that is named is the one measured.
    r = testproc::RunApart(dir.Path(), QUELBAR_RUNNER, "--bench --frames 30 " + path("set.zip"));
    ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
    EXPECT_EQ(r.Out.find("demo set"), std::string::npos) << r.Out;
#else
    GTEST_SKIP() << "the demo set is not built";
#endif
}

}  // namespace

#endif
