// Save states of the whole cabinet, on the demo set: a state taken anywhere
// (in a tune, an effect, a coin pulse, with the DIP screen open) continues
// exactly as the uninterrupted run, and every kind of bad state file is
// refused with a reason and changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <limits>
#include <sstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "board/io.h"
#include "cabinet/cabinet.h"
#include "cabinet/headless.h"
#include "script/record.h"
#include "script/script.h"
#include "support/file_bytes.h"
#include "support/process.h"
#include "support/state_file.h"
#include "cabinet/state.h"

#ifdef DEMO_OUT

namespace {

using cabinet::Key;

// A scripted session: a coin, a start, then moving, firing and raising the
// shield in a fixed pattern; the DIP screen opened and closed once.
cabinet::Input inputAt(std::int64_t t) {
    cabinet::Input in;
    auto press = [&](std::int64_t at, Key k) {
        if (t == at) in.Pressed[static_cast<std::size_t>(k)] = true;
        if (t >= at && t < at + 3) in.Held[static_cast<std::size_t>(k)] = true;
    };
    press(40, Key::Num5);
    press(90, Key::Num1);
    press(700, Key::Tab);  // opens the DIP screen
    press(720, Key::Right);
    press(760, Key::Tab);  // and closes it
    if (t > 200) {
        const Key moves[] = {Key::Left, Key::Z, Key::Right, Key::X, Key::Z, Key::Left};
        const std::int64_t phase = (t / 25) % 6;
        if (t % 25 < 12) {
            in.Held[static_cast<std::size_t>(moves[phase])] = true;
            if (t % 25 == 0) in.Pressed[static_cast<std::size_t>(moves[phase])] = true;
        }
    }
    return in;
}

// What one tick shows and sounds like.
struct tickOut {
    std::uint64_t Picture = 0;
    std::vector<float> Sound;
};

std::uint64_t hash(const video::Image& img) {
    std::uint64_t h = 1469598103934665603ull;
    for (const std::uint8_t v : img.Pix) h = (h ^ v) * 1099511628211ull;
    return h;
}

class SaveState : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir = std::filesystem::temp_directory_path() / ("quelbar-state-" + std::to_string(rd()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Each its own files unless it is told another's folder: all-time
    // figures saved by one run must not show in the panels of the next.
    std::unique_ptr<cabinet::Cabinet> make(std::string config = "") {
        cabinet::Options opt;
        opt.Paths = {std::string(DEMO_OUT) + "/quelbar-demo.zip"};
        if (config.empty()) config = "config" + std::to_string(made++);
        opt.ConfigDir = (dir / config).string();
        cabinet::NewResult r = cabinet::New(opt, nullptr);
        EXPECT_TRUE(r.Cab) << r.Error;
        return std::move(r.Cab);
    }

    // Runs ticks [from, to), handing each tick's output to seen.
    void run(cabinet::Cabinet& c, std::int64_t from, std::int64_t to,
             const std::function<void(std::int64_t, const tickOut&)>& seen) {
        cabinet::HeadlessWindow win;
        for (std::int64_t t = from; t < to; t++) {
            ASSERT_EQ(c.Update(inputAt(t), win), cabinet::Status::Continue) << t;
            tickOut o;
            const cabinet::Picture p = c.Draw(1278, 720);
            o.Picture = hash(*p.Canvas);
            o.Sound.resize(c.SoundWaiting());
            c.TakeSound(o.Sound);
            seen(t, o);
        }
    }

    std::filesystem::path dir;
    int made = 0;
};

constexpr std::int64_t runTicks = 1000;

TEST_F(SaveState, ContinuesExactlyAsTheUninterruptedRun) {
    // The reference run, and the moments worth saving at.
    auto ref = make();
    ASSERT_TRUE(ref);
    std::vector<tickOut> want(runTicks);
    std::int64_t inCoin = -1, inTune = -1, inEffect = -1, dipOpen = -1;
    run(*ref, 0, runTicks, [&](std::int64_t t, const tickOut& o) {
        want[static_cast<std::size_t>(t)] = o;
        const board::Sound& s = ref->Machine().Snd;
        if (inCoin < 0 && (ref->Machine().In0 & board::InCoin) == 0) inCoin = t;
        if (inTune < 0 && s.mel.num != 0 && s.mel.ofs > 2) inTune = t;
        if (inEffect < 0 && t > 250 && (s.la & 0xC0) != 0) inEffect = t;
        if (dipOpen < 0 && ref->Now().Dips && t > 720) dipOpen = t;
    });
    const std::array<std::int64_t, 4> ks = {inCoin, inTune, inEffect, dipOpen};
    for (const std::int64_t k : ks) ASSERT_GE(k, 0) << "the script no longer reaches every moment";

    for (const std::int64_t k : ks) {
        SCOPED_TRACE("saved after tick " + std::to_string(k));
        const std::string config = "saved-at-" + std::to_string(k);
        auto a = make(config);
        run(*a, 0, k + 1, [](std::int64_t, const tickOut&) {});
        std::vector<std::uint8_t> state;
        a->SaveState(state);
        // The all-time figures are the player's, not the state's: a restarted
        // program reads them from its statistics file.
        a->Save();
        a->Flush();
        auto b = make(config);  // a fresh cabinet, as after a restart
        const cabinet::StateResult r = b->LoadState(state);
        ASSERT_TRUE(r.Ok()) << r.Error;
        ASSERT_EQ(b->Stats().Life, a->Stats().Life);
        run(*b, k + 1, runTicks, [&](std::int64_t t, const tickOut& o) {
            const tickOut& w = want[static_cast<std::size_t>(t)];
            ASSERT_EQ(o.Picture, w.Picture) << "tick " << t;
            ASSERT_EQ(o.Sound.size(), w.Sound.size()) << "tick " << t;
            ASSERT_EQ(std::memcmp(o.Sound.data(), w.Sound.data(), o.Sound.size() * sizeof(float)), 0) << "tick " << t;
        });
        EXPECT_TRUE(b->Machine().VRAM == ref->Machine().VRAM);
        EXPECT_EQ(b->Stats().Game, ref->Stats().Game);
    }
}

// A state written and read back gives the same bytes again.
TEST_F(SaveState, RoundTripIsStable) {
    auto a = make();
    run(*a, 0, 300, [](std::int64_t, const tickOut&) {});
    std::vector<std::uint8_t> s1, s2;
    a->SaveState(s1);
    auto b = make();
    ASSERT_TRUE(b->LoadState(s1).Ok());
    b->SaveState(s2);
    EXPECT_EQ(s1, s2);
}

// The end of a payload, last to first: the switch bank (one byte), the
// number of banks (4), the DIP screen's focus (8) and whether it is open
// (1), the ticks run (8), the pointer's hover (1), the idle ticks (8), the
// pointer and the DIP screen's pointer (32), the five navigation levels and
// six pad flags (11), the held counts of both buttons with a flag between
// (17) and the coin pulse (8); before them the tracker's tune (1), lives
// (8), last input (1) and score (8).
constexpr std::size_t framesBack = 1 + 4 + 8 + 1, idleBack = framesBack + 8 + 1;
constexpr std::size_t bothHeldBack = idleBack + 8 + 32 + 11, livesBack = bothHeldBack + 8 + 1 + 8 + 8 + 1;
constexpr std::size_t scoreBack = livesBack + 8 + 1;
constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();

struct badCase {
    const char* Name;
    std::function<void(std::vector<std::uint8_t>&)> Spoil;
    const char* Says;  // a part of the message
};

TEST_F(SaveState, BadFilesAreRefusedAndChangeNothing) {
    auto a = make();
    run(*a, 0, 500, [](std::int64_t, const tickOut&) {});
    std::vector<std::uint8_t> good;
    a->SaveState(good);
    const std::size_t payload = good.size() - cabinet::StateHeaderSize;

    std::mt19937 rng(5);
    const badCase cases[] = {
        {"empty", [](auto& s) { s.clear(); }, "not a save state"},
        {"random bytes",
         [&](auto& s) {
             for (auto& v : s) v = static_cast<std::uint8_t>(rng());
         },
         "not a save state"},
        {"another magic", [](auto& s) { s[0] = 'X'; }, "not a save state"},
        {"header only", [](auto& s) { s.resize(cabinet::StateHeaderSize); }, "truncated"},
        {"cut in the middle", [&](auto& s) { s.resize(cabinet::StateHeaderSize + payload / 2); }, "truncated"},
        {"one byte short", [](auto& s) { s.pop_back(); }, "truncated"},
        {"a byte too many", [](auto& s) { s.push_back(0); }, "damaged"},
        {"a version this program does not read", [](auto& s) { teststate::PutWord(s, 8, 3); }, "version (3, this program reads 1 and 2)"},
        {"payload size beyond any state", [](auto& s) { teststate::PutWord(s, 12, 0x7FFFFFFF); }, "truncated"},
        {"one payload byte flipped", [](auto& s) { s[cabinet::StateHeaderSize + 100] ^= 0x10; }, "damaged"},
        {"checksum flipped", [](auto& s) { s[16] ^= 1; }, "damaged"},
        {"another ROM set", [](auto& s) { s[20] ^= 1; }, "another ROM set"},
        {"a video page out of range, checksum right",
         [](auto& s) {
             // The page byte follows the registers, the cycle count and both pages.
             s[cabinet::StateHeaderSize + 8 + 2 + 2 + 1 + 1 + 1 + 8 + 1 + 8192] = 5;
             teststate::Reseal(s);
         },
         "video page"},
        // Counts the next tick adds to or takes differences of: a state
        // cannot make them overflow.
        {"ticks run at the counter's end, sealed again",
         [](auto& s) {
             teststate::PutI64FromEnd(s, framesBack, int64Max);
             teststate::Reseal(s);
         },
         "tick count"},
        {"idle ticks at the counter's end, sealed again",
         [](auto& s) {
             teststate::PutI64FromEnd(s, idleBack, int64Max);
             teststate::Reseal(s);
         },
         "idle ticks"},
        {"a button held to the counter's end, sealed again",
         [](auto& s) {
             teststate::PutI64FromEnd(s, bothHeldBack, int64Max);
             teststate::Reseal(s);
         },
         "hold"},
        {"lives past a byte, sealed again",
         [](auto& s) {
             teststate::PutI64FromEnd(s, livesBack, 256);
             teststate::Reseal(s);
         },
         "lives"},
        {"a score at the bottom of the range, sealed again",
         [](auto& s) {
             teststate::PutI64FromEnd(s, scoreBack, std::numeric_limits<std::int64_t>::min());
             teststate::Reseal(s);
         },
         "score"},
        {"a payload cut short, sealed again",
         [](auto& s) {
             s.resize(s.size() - 3);
             teststate::PutWord(s, 12, static_cast<std::uint32_t>(s.size() - cabinet::StateHeaderSize));
             teststate::Reseal(s);
         },
         "damaged"},
    };
    for (const badCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto b = make();
        run(*b, 0, 120, [](std::int64_t, const tickOut&) {});
        std::vector<std::uint8_t> before, after;
        b->SaveState(before);
        std::vector<std::uint8_t> bad = good;
        c.Spoil(bad);
        const cabinet::StateResult r = b->LoadState(bad);
        ASSERT_FALSE(r.Ok());
        EXPECT_NE(r.Error.find(c.Says), std::string::npos) << r.Error;
        b->SaveState(after);
        EXPECT_EQ(before, after);
    }
}

// A session recorded tick by tick replays exactly: through a save state
// loaded in the middle, a rewind, fast-forward, a gamepad and the pointer on
// the DIP screen. Replayed in process and by the headless runner, it ends
// with the same RAM and the same statistics.
TEST_F(SaveState, ARecordingReplaysExactly) {
    auto a = make();
    script::Recorder rec;
    const std::filesystem::path file = dir / "session rec.txt";
    ASSERT_TRUE(rec.Open(file, *a).Ok());
    a->OnStateLoaded([&](std::span<const std::uint8_t> b) { rec.State(b); });
    cabinet::HeadlessWindow win;
    constexpr std::int64_t ticks = 1300;
    std::int64_t loadAt = -1;
    for (std::int64_t t = 0; t < ticks; t++) {
        cabinet::Input in = inputAt(t);
        auto key = [&](Key k, bool pressed) {
            in.Held[static_cast<std::size_t>(k)] = true;
            if (pressed) in.Pressed[static_cast<std::size_t>(k)] = true;
        };
        if (t == 400) key(Key::F5, true);
        if (t == 600) key(Key::F9, true);
        if (t >= 450 && t < 500) key(Key::Backspace, t == 450);
        if (t >= 620 && t < 630) key(Key::Backquote, t == 620);
        if (t >= 800 && t < 900) {
            in.NumPads = 1;
            in.Pads[0].X = t < 850 ? -0.8 : 0.3;
            in.Pads[0].Buttons[static_cast<std::size_t>(cabinet::Pad::A)] = t % 10 < 3;
        }
        in.Mouse = {static_cast<double>(300 + t % 40), 650.25};
        if (t == 710) in.Click = true;
        rec.Tick(t, in, 1278, 720, cabinet::Bindings{});
        if (t == 600) loadAt = t;
        ASSERT_EQ(a->Update(in, win), cabinet::Status::Continue);
        (void)a->Draw(1278, 720);
    }
    ASSERT_GE(loadAt, 0);
    ASSERT_TRUE(rec.Close().Ok());

    const std::string text = testfs::ReadBytes(file);
    auto parsed = script::Parse(text);
    ASSERT_TRUE(parsed.Ok()) << parsed.Error;
    EXPECT_NE(text.find(" state "), std::string::npos);  // the load is in it

    auto b = make();
    script::Replay replay(parsed.Events, dir);
    for (std::int64_t t = 0; t < ticks; t++) {
        const script::Replay::Ticked ticked = replay.Tick(*b, win, t);
        ASSERT_TRUE(ticked.Lines.Ok()) << ticked.Lines.Error;
        (void)b->Draw(replay.ScreenW, replay.ScreenH);
    }
    EXPECT_TRUE(a->Machine().VRAM == b->Machine().VRAM);
    EXPECT_EQ(a->Machine().CPU.Cycles, b->Machine().CPU.Cycles);
    EXPECT_EQ(a->Stats().Game, b->Stats().Game);
    EXPECT_EQ(a->Stats().Life, b->Stats().Life);
    EXPECT_GT(a->Stats().Life.Games, 0);
    EXPECT_EQ(a->Now().Frames, b->Now().Frames);
    // 1300 ticks; the rewind's 50 ticks took 100 frames back, the load at
    // tick 600 (frame 500) went back to frame 401, fast-forward ran 70 more.
    EXPECT_EQ(a->Now().Frames, 1300 - 100 - 99 + 70);

#ifdef QUELBAR_RUNNER
    const auto r = testproc::Run(dir, QUELBAR_RUNNER,
                                 "--frames " + std::to_string(ticks) + " --input " + testproc::Quoted(file) +
                                     " --dump-ram " + testproc::Quoted(dir / "ram.bin") + " " +
                                     testproc::Quoted(std::filesystem::path(DEMO_OUT) / "quelbar-demo.zip"));
    ASSERT_EQ(r.Status, 0) << r.Out;
    const std::string ram = testfs::ReadBytes(dir / "ram.bin");
    ASSERT_EQ(ram.size(), 8192u);
    EXPECT_EQ(std::memcmp(ram.data(), a->Machine().VRAM[0].data(), 4096), 0);
    EXPECT_EQ(std::memcmp(ram.data() + 4096, a->Machine().VRAM[1].data(), 4096), 0);
#endif
}

}  // namespace

#endif  // DEMO_OUT
