// The core through the dynamic loader, driven by the tests' own front end:
// a scripted game on the demo set gives the headless runner's pictures and
// sound exactly, states taken and given back change nothing that follows,
// and bad states, incomplete sets and odd answers are handled.
#include <gtest/gtest.h>

#include <array>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/zipfile.h"
#include "board/board.h"
#include "board/state.h"
#include "cabinet/cabinet.h"
#include "cabinet/headless.h"
#include "cabinet/romset.h"
#include "dipui/dipui.h"
#include "libretro/driver.h"
#include "libretro/frontend.h"
#include "support/file_bytes.h"
#include "support/process.h"
#include "support/state_file.h"
#include "support/png_file.h"

namespace {

const std::string corePath = QUELBAR_CORE;
const std::string demoSet = std::string(DEMO_OUT) + "/quelbar-demo.zip";

using testfe::Driver;
using testfe::gameScript;
using testfe::gameTicks;
using testfe::pointTick;
using testfe::clickTick;
using testfe::pointX;
using testfe::pointY;
using testfe::runnerPointer;
using testfe::pointerAt;
using testfe::padToRetro;

std::uint32_t xrgb(const video::Image& img, std::int64_t x, std::int64_t y) {
    const video::RGBA c = img.Get(x, y);
    return std::uint32_t{c.R} << 16 | std::uint32_t{c.G} << 8 | c.B;
}

// The samples of a 16-bit WAV file the runner wrote.
std::vector<std::int16_t> wavSamples(const std::filesystem::path& p) {
    const auto b = testfs::ReadByteValues(p);
    std::vector<std::int16_t> out;
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::size_t len = b[at + 4] | b[at + 5] << 8 | b[at + 6] << 16 | std::size_t{b[at + 7]} << 24;
        if (std::string(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at) + 4) == "data") {
            for (std::size_t i = at + 8; i + 1 < at + 8 + len && i + 1 < b.size(); i += 2)
                out.push_back(static_cast<std::int16_t>(b[i] | b[i + 1] << 8));
            break;
        }
        at += 8 + len;
    }
    return out;
}

class Core : public ::testing::Test {
protected:
    testzip::TempDir dir;
};

struct optionCase {
    const char* Name;
    std::array<std::pair<const char*, const char*>, 3> Options;  // at load; null keys unused
    std::pair<const char*, const char*> Later;                   // changed in the menu before tick 250
    const char* RunnerLines;  // the same choices for the runner
};
constexpr std::int64_t laterTick = 250;

constexpr optionCase optionCases[] = {
    {"the front end answers nothing: the cabinet's defaults", {}, {}, ""},
    {"classic view, five lives, two coins a credit; six lives later",
     {{{"quelbar_view", "classic"}, {"quelbar_lives", "5"}, {"quelbar_coinage", "2 COINS 1 CREDIT"}}},
     {"quelbar_lives", "6"},
     "0 view classic\n0 dsw 114\n250 dsw 115\n"},
    {"panels off, bonus life at 6K; the classic view later",
     {{{"quelbar_panels", "off"}, {"quelbar_bonus_life", "6K 60K"}}},
     {"quelbar_view", "classic"},
     "0 plus off\n0 dsw 108\n250 view classic\n"},
};

TEST_F(Core, PicturesAndSoundEqualTheRunners) {
    for (const optionCase& c : optionCases) {
        SCOPED_TRACE(c.Name);
        const auto out = dir.Path() / "run";
        std::filesystem::remove_all(out);
        testfs::WriteBytes(dir.Path() / "script.txt", std::string(c.RunnerLines) + gameScript + runnerPointer);
        const auto r = testproc::Run(dir.Path(), QUELBAR_RUNNER,
                                     "--frames " + std::to_string(gameTicks) + " --input " +
                                         testproc::Quoted(dir.Path() / "script.txt") + " --png-every 1 " +
                                         testproc::Quoted(out) + " --wav " + testproc::Quoted(dir.Path() / "run.wav") +
                                         " --dump-ram " + testproc::Quoted(dir.Path() / "ram.bin") + " " +
                                         testproc::Quoted(demoSet));
        ASSERT_EQ(r.Status, 0) << r.Out;

        const auto saves = dir.Path() / "saves";
        std::filesystem::remove_all(saves);
        {
            testfe::Frontend fe(corePath);
            ASSERT_TRUE(fe.Error.empty()) << fe.Error;
            for (const auto& [k, v] : c.Options)
                if (k) fe.Options[k] = v;
            fe.SaveDir = saves.string();
            ASSERT_TRUE(fe.Load(demoSet)) << ::testing::PrintToString(fe.Log);
            EXPECT_EQ(fe.PixelFormat, RETRO_PIXEL_FORMAT_XRGB8888);
            Driver d(gameScript);
            d.Run(fe, 0, laterTick);
            if (c.Later.first) {
                fe.Options[c.Later.first] = c.Later.second;
                fe.OptionsChanged = true;
            }
            d.Run(fe, laterTick, gameTicks);

            ASSERT_EQ(fe.Frames.size(), static_cast<std::size_t>(gameTicks));
            std::size_t resized = 0;
            for (std::int64_t t = 0; t < gameTicks; t++) {
                char name[32];
                std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(t + 1));
                video::Image want;
                ASSERT_TRUE(testfs::ReadPNG((out / name).string(), want)) << name;
                const testfe::Frame& got = fe.Frames[static_cast<std::size_t>(t)];
                ASSERT_EQ(got.W, want.W) << "tick " << t;
                ASSERT_EQ(got.H, want.H) << "tick " << t;
                for (std::int64_t y = 0; y < want.H; y++)
                    for (std::int64_t x = 0; x < want.W; x++)
                        ASSERT_EQ(got.Pixels[static_cast<std::size_t>(y * want.W + x)], xrgb(want, x, y))
                            << "tick " << t << " at " << x << "," << y;
                // Every change of the canvas's size is announced, the front
                // end's largest picture covering every canvas.
                const testfe::Frame& before = fe.Frames[static_cast<std::size_t>(std::max<std::int64_t>(t - 1, 0))];
                if (got.W != before.W || got.H != before.H) {
                    ASSERT_LT(resized, fe.Geometries.size()) << "tick " << t;
                    EXPECT_EQ(fe.Geometries[resized].base_width, got.W);
                    EXPECT_EQ(fe.Geometries[resized].base_height, got.H);
                    EXPECT_EQ(fe.Geometries[resized].max_width, 426u);
                    EXPECT_EQ(fe.Geometries[resized].max_height, 256u);
                    resized++;
                }
            }
            EXPECT_EQ(resized, fe.Geometries.size());
            EXPECT_GE(resized, 3u);  // the switch screen opened and closed, and opened again

            // Every sample the board produced, converted as the audio output does.
            const auto want = wavSamples(dir.Path() / "run.wav");
            EXPECT_GT(want.size(), static_cast<std::size_t>(gameTicks) * 2 * 790);
            EXPECT_EQ(fe.Samples.size(), want.size());
            EXPECT_TRUE(fe.Samples == want);

            // The work RAM the front end sees is page 0 of the video RAM.
            const auto ram = testfs::ReadByteValues(dir.Path() / "ram.bin");
            ASSERT_EQ(fe.get_memory_size(RETRO_MEMORY_SYSTEM_RAM), 4096u);
            ASSERT_EQ(ram.size(), 8192u);
            const auto* mem = static_cast<const std::uint8_t*>(fe.get_memory_data(RETRO_MEMORY_SYSTEM_RAM));
            EXPECT_TRUE(std::equal(ram.begin(), ram.begin() + 4096, mem));
            EXPECT_EQ(fe.get_memory_size(RETRO_MEMORY_SAVE_RAM), 0u);
        }
        // Unloading keeps the statistics of the game played in the save
        // folder; the settings are the front end's options, no file of ours.
        EXPECT_TRUE(std::filesystem::exists(saves / "stats.json"));
        EXPECT_FALSE(std::filesystem::exists(saves / "settings.json"));
    }
}

TEST_F(Core, StatesTakenAndGivenBackChangeNothing) {
    constexpr std::int64_t at = 200;
    testfe::Frontend fe(corePath);
    ASSERT_TRUE(fe.Error.empty()) << fe.Error;
    // A front end may ask the size before the first frame; it never changes.
    const std::size_t size = fe.serialize_size();
    ASSERT_TRUE(fe.Load(demoSet));
    EXPECT_EQ(fe.serialize_size(), size);
    Driver(gameScript).Run(fe, 0, gameTicks);
    const auto wantFrames = std::move(fe.Frames);
    const auto wantSamples = std::move(fe.Samples);

    // The run again, with a state taken and given back in the middle.
    fe.Unload();
    fe.Frames.clear();
    fe.Samples.clear();
    ASSERT_TRUE(fe.Load(demoSet));
    Driver d(gameScript);
    d.Run(fe, 0, at);
    std::vector<std::uint8_t> state(size, 0xEE);
    ASSERT_TRUE(fe.serialize(state.data(), state.size()));
    EXPECT_EQ(fe.serialize_size(), size);
    ASSERT_TRUE(fe.unserialize(state.data(), state.size()));
    const std::size_t samplesAt = fe.Samples.size();
    d.Run(fe, at, gameTicks);
    EXPECT_TRUE(fe.Frames == wantFrames);
    EXPECT_TRUE(fe.Samples == wantSamples);

    std::vector<std::uint8_t> end(size);
    ASSERT_TRUE(fe.serialize(end.data(), end.size()));

    // Given back at the end, the state plays the same ticks over again: the
    // same sound and the same machine at the end. (The pictures show the
    // all-time statistics, which count the replayed ticks again, and the
    // messages of the later ticks.)
    ASSERT_TRUE(fe.unserialize(state.data(), state.size()));
    fe.Samples.clear();
    Driver replay(gameScript);
    replay.Skip(at);
    replay.Run(fe, at, gameTicks);
    EXPECT_TRUE(std::equal(fe.Samples.begin(), fe.Samples.end(), wantSamples.begin() + static_cast<std::ptrdiff_t>(samplesAt),
                           wantSamples.end()));
    std::vector<std::uint8_t> again(size);
    ASSERT_TRUE(fe.serialize(again.data(), again.size()));
    EXPECT_TRUE(again == end);

    // Nothing to save or take without a game.
    fe.Unload();
    EXPECT_FALSE(fe.serialize(state.data(), state.size()));
    EXPECT_FALSE(fe.unserialize(state.data(), state.size()));
}

struct badState {
    const char* Name;
    void (*Spoil)(std::vector<std::uint8_t>& s, std::size_t length);  // length: the state's own
};

constexpr badState badStates[] = {
    {"empty", [](std::vector<std::uint8_t>& s, std::size_t) { s.clear(); }},
    {"shorter than its header", [](std::vector<std::uint8_t>& s, std::size_t) { s.resize(10); }},
    {"all zeros", [](std::vector<std::uint8_t>& s, std::size_t) { std::fill(s.begin(), s.end(), 0); }},
    {"random bytes", [](std::vector<std::uint8_t>& s, std::size_t) { s = testzip::Pattern(s.size(), 7); }},
    {"a byte of the payload changed", [](std::vector<std::uint8_t>& s, std::size_t n) { s[n - 100] ^= 0x40; }},
    {"cut before its end", [](std::vector<std::uint8_t>& s, std::size_t n) { s.resize(n - 1); }},
    {"another version", [](std::vector<std::uint8_t>& s, std::size_t) { s[8]++; }},
    {"a length past the buffer", [](std::vector<std::uint8_t>& s, std::size_t) { s[14] = 0x01; }},
    {"a length past any state", [](std::vector<std::uint8_t>& s, std::size_t) { s[15] = 0x7F; }},
    {"a length one past its end", [](std::vector<std::uint8_t>& s, std::size_t) { s[12] = static_cast<std::uint8_t>(s[12] + 1); }},
    // Damage that gets past the checksum, found only deep in the payload
    // (its end: the switch bank, the number of banks, the switch screen's
    // focus and whether it is open, the ticks run), after the board and the
    // statistics were read.
    {"the switch screen's focus out of range, sealed again",
     [](std::vector<std::uint8_t>& s, std::size_t) {
         teststate::PutI64FromEnd(s, 1 + 4, 300);
         teststate::Reseal(s);
     }},
    {"a flag neither 0 nor 1, sealed again",
     [](std::vector<std::uint8_t>& s, std::size_t n) {
         s[n - 1 - 4 - 8 - 1] = 2;
         teststate::Reseal(s);
     }},
    {"another number of switch banks, sealed again",
     [](std::vector<std::uint8_t>& s, std::size_t n) {
         teststate::PutWord(s, n - 1 - 4, 2);
         teststate::Reseal(s);
     }},
    {"the ticks run at the counter's end, sealed again",
     [](std::vector<std::uint8_t>& s, std::size_t) {
         teststate::PutI64FromEnd(s, 1 + 4 + 8 + 1, std::numeric_limits<std::int64_t>::max());
         teststate::Reseal(s);
     }},
    {"a byte after its end, sealed again",
     [](std::vector<std::uint8_t>& s, std::size_t) {
         teststate::PutWord(s, 12, teststate::Word(s, 12) + 1);
         teststate::Reseal(s);
     }},
    {"its last byte cut off, sealed again",
     [](std::vector<std::uint8_t>& s, std::size_t) {
         teststate::PutWord(s, 12, teststate::Word(s, 12) - 1);
         teststate::Reseal(s);
     }},
};

// The work RAM as the front end sees it.
std::vector<std::uint8_t> workRAM(testfe::Frontend& fe) {
    const auto* p = static_cast<const std::uint8_t*>(fe.get_memory_data(RETRO_MEMORY_SYSTEM_RAM));
    return {p, p + fe.get_memory_size(RETRO_MEMORY_SYSTEM_RAM)};
}

// Frames the front end hides (its run-ahead's): no sound is made and no
// picture composed for them (the last one is sent again), and the machine
// runs on exactly as through frames shown and heard.
TEST_F(Core, HiddenFramesRunTheMachineAlike) {
    // One core at a time: the plain run first, its work RAM after every tick.
    testfe::Frontend fe(corePath);
    ASSERT_TRUE(fe.Error.empty()) << fe.Error;
    ASSERT_TRUE(fe.Load(demoSet));
    std::vector<std::vector<std::uint8_t>> ram;
    Driver plain(gameScript);
    for (std::int64_t t = 0; t < gameTicks; t++) {
        plain.Tick(fe, t);
        ram.push_back(workRAM(fe));
    }
    const std::vector<std::uint32_t> last = fe.Frames.back().Pixels;
    fe.Unload();
    fe.Frames.clear();
    fe.Samples.clear();

    ASSERT_TRUE(fe.Load(demoSet));
    Driver d(gameScript);
    for (std::int64_t t = 0; t < gameTicks; t++) {
        const bool hide = t >= 100 && t < 400;
        fe.AudioVideo = hide ? 0 : 3;
        const std::size_t samples = fe.Samples.size(), frames = fe.Frames.size();
        d.Tick(fe, t);
        if (hide) {
            EXPECT_EQ(fe.Samples.size(), samples) << t;
            ASSERT_EQ(fe.Frames.size(), frames + 1) << t;
            EXPECT_TRUE(fe.Frames.back().Pixels == fe.Frames[frames - 1].Pixels) << t;
        }
        ASSERT_EQ(workRAM(fe), ram[static_cast<std::size_t>(t)]) << t;
    }
    EXPECT_TRUE(fe.Frames.back().Pixels == last);
}

// A front end that wants only the picture gets no sound, and one that
// wants only the sound gets the last picture again: bit 0 of the answer is
// the picture, bit 1 the sound.
TEST_F(Core, PictureOnlyAndSoundOnlyFrames) {
    testfe::Frontend fe(corePath);
    ASSERT_TRUE(fe.Error.empty()) << fe.Error;
    ASSERT_TRUE(fe.Load(demoSet));
    Driver d(gameScript);
    d.Run(fe, 0, 100);
    std::int64_t newPictures = 0;
    fe.AudioVideo = 1;  // the picture only
    for (std::int64_t t = 100; t < 160; t++) {
        const std::size_t samples = fe.Samples.size(), frames = fe.Frames.size();
        d.Tick(fe, t);
        EXPECT_EQ(fe.Samples.size(), samples) << t;
        ASSERT_EQ(fe.Frames.size(), frames + 1) << t;
        newPictures += fe.Frames.back().Pixels != fe.Frames[frames - 1].Pixels;
    }
    EXPECT_GT(newPictures, 0) << "the picture goes on";
    fe.AudioVideo = 2;  // the sound only
    for (std::int64_t t = 160; t < 220; t++) {
        const std::size_t samples = fe.Samples.size(), frames = fe.Frames.size();
        d.Tick(fe, t);
        EXPECT_GT(fe.Samples.size(), samples) << t;
        ASSERT_EQ(fe.Frames.size(), frames + 1) << t;
        EXPECT_TRUE(fe.Frames.back().Pixels == fe.Frames[frames - 1].Pixels) << t;
    }
}

TEST_F(Core, BadStatesAreRefusedAndChangeNothing) {
    constexpr std::int64_t at = 150, more = 40;
    testfe::Frontend fe(corePath);
    ASSERT_TRUE(fe.Error.empty()) << fe.Error;
    ASSERT_TRUE(fe.Load(demoSet));
    Driver(gameScript).Run(fe, 0, at);
    std::vector<std::uint8_t> good(fe.serialize_size());
    ASSERT_TRUE(fe.serialize(good.data(), good.size()));
    const std::size_t length = teststate::Length(good);
    ASSERT_LT(length, good.size());
    // The sound of the ticks that follow and the machine after them.
    std::vector<std::uint8_t> end(good.size());
    auto from = [&] {
        fe.Samples.clear();
        Driver d(gameScript);
        d.Skip(at);
        d.Run(fe, at, at + more);
        ASSERT_TRUE(fe.serialize(end.data(), end.size()));
    };
    from();
    const auto wantEnd = end;
    const auto wantSamples = fe.Samples;
    for (const badState& c : badStates) {
        SCOPED_TRACE(c.Name);
        std::vector<std::uint8_t> bad = good;
        c.Spoil(bad, length);
        // Given to a machine that has moved on from the good state, so that
        // any part of it taken would show: nothing changes, to the byte,
        // neither the work RAM nor the whole state.
        ASSERT_TRUE(fe.unserialize(good.data(), good.size()));
        Driver on(gameScript);
        on.Skip(at);
        on.Run(fe, at, at + 5);
        const std::vector<std::uint8_t> ram = workRAM(fe);
        std::vector<std::uint8_t> before(good.size()), after(good.size());
        ASSERT_TRUE(fe.serialize(before.data(), before.size()));
        ASSERT_NE(before, good);
        fe.Log.clear();
        EXPECT_FALSE(fe.unserialize(bad.data(), bad.size()));
        EXPECT_FALSE(fe.Log.empty());  // the reason, for the front end's log
        EXPECT_TRUE(workRAM(fe) == ram);
        ASSERT_TRUE(fe.serialize(after.data(), after.size()));
        EXPECT_TRUE(after == before);
        // And from the good state, the ticks that follow are those of the good state.
        ASSERT_TRUE(fe.unserialize(good.data(), good.size()));
        EXPECT_FALSE(fe.unserialize(bad.data(), bad.size()));
        from();
        EXPECT_TRUE(end == wantEnd);
        EXPECT_TRUE(fe.Samples == wantSamples);
    }
}

// A buffer smaller than the size the core reported is refused whole: a
// front end that got the size wrong gets no state cut short, and nothing is
// written past any buffer.
struct sizeCase {
    const char* Name;
    enum { Zero, Length, Reported } From;  // the state's own length, or the reported size
    std::int64_t Plus;
    bool Taken;
};

constexpr sizeCase sizeCases[] = {
    {"no room at all", sizeCase::Zero, 0, false},
    {"one byte short of the state's own length", sizeCase::Length, -1, false},
    {"the state's own length, short of the reported size", sizeCase::Length, 0, false},
    {"one byte short of the reported size", sizeCase::Reported, -1, false},
    {"the reported size", sizeCase::Reported, 0, true},
    {"larger than reported", sizeCase::Reported, 100, true},
};

TEST_F(Core, SerializeTakesNoBufferSmallerThanItReported) {
    testfe::Frontend fe(corePath);
    ASSERT_TRUE(fe.Error.empty()) << fe.Error;
    ASSERT_TRUE(fe.Load(demoSet));
    Driver(gameScript).Run(fe, 0, 150);
    const std::size_t reported = fe.serialize_size();
    std::vector<std::uint8_t> want(reported);
    ASSERT_TRUE(fe.serialize(want.data(), want.size()));
    const std::size_t length = teststate::Length(want);
    ASSERT_LT(length, reported);
    constexpr std::size_t guard = 64;  // after the buffer: never written
    const auto all = [](auto from, auto to, std::uint8_t v) { return std::all_of(from, to, [v](std::uint8_t x) { return x == v; }); };
    for (const sizeCase& c : sizeCases) {
        SCOPED_TRACE(c.Name);
        const std::size_t base = c.From == sizeCase::Zero ? 0 : c.From == sizeCase::Length ? length : reported;
        const auto size = static_cast<std::size_t>(static_cast<std::int64_t>(base) + c.Plus);
        std::vector<std::uint8_t> buf(size + guard, 0xEE);
        EXPECT_EQ(fe.serialize(buf.data(), size), c.Taken);
        const auto end = buf.begin() + static_cast<std::ptrdiff_t>(size);
        if (c.Taken) {
            // The state, then zeros to the end of the buffer.
            EXPECT_TRUE(std::equal(want.begin(), want.end(), buf.begin()));
            EXPECT_TRUE(all(buf.begin() + static_cast<std::ptrdiff_t>(reported), end, 0));
        } else {
            EXPECT_TRUE(all(buf.begin(), end, 0xEE));
        }
        EXPECT_TRUE(all(end, buf.end(), 0xEE));
    }
}

// The switch byte of the core's running machine, read from its state.
std::uint8_t switchesOf(testfe::Frontend& fe) {
    std::vector<std::uint8_t> s(fe.serialize_size());
    EXPECT_TRUE(fe.serialize(s.data(), s.size()));
    const auto roms = std::make_unique<assets::ROMs>();
    const auto b = std::make_unique<board::Board>(*roms);
    board::StateReader r(std::span<const std::uint8_t>(s).subspan(cabinet::StateHeaderSize));
    EXPECT_TRUE(board::LoadState(*b, r)) << r.Error();
    return b->DSW0;
}

// Whether the landscape picture shows the panels: anything but black in
// the left strip below the score, where the panels' text begins.
bool panelsShown(const testfe::Frame& f) {
    for (unsigned y = 34; y < 120; y++)
        for (unsigned x = 2; x < 100; x++)
            if ((f.Pixels[std::size_t{y} * f.W + x] & 0xFFFFFF) != 0) return true;
    return false;
}

const dipui::Field& field(std::string_view name) {
    const auto& all = dipui::MachineSpec().Fields;
    return *std::find_if(all.begin(), all.end(), [&](const dipui::Field& f) { return f.Name == name; });
}

// How many steps the switch screen's focus takes from the first switch to a setting's row.
std::int64_t rowFocus(std::string_view name) {
    dipui::Screen sc = dipui::New(
        dipui::MachineSpec(), [](std::int64_t) -> std::uint8_t { return 0; }, [](std::int64_t, std::uint8_t) {});
    const auto hits = sc.Hits();
    const auto& fields = dipui::MachineSpec().Fields;
    for (std::size_t i = 0; i < hits.size(); i++) {
        if (hits[i].Kind == dipui::HitRow && fields[static_cast<std::size_t>(hits[i].FieldIndex)].Name == name)
            return static_cast<std::int64_t>(i);
    }
    ADD_FAILURE() << "no row " << name;
    return 0;
}

// An option changed in the front end's menu takes effect, and only it: what
// the player changed in the game before (the view and the panels from the
// shoulder buttons, a setting on the switch screen) stays as the player left it.
struct keepCase {
    const char* Name;
    const char* ViewAtLoad;      // the answers at load
    const char* PanelsAtLoad;
    bool SwitchView, SwitchPanels;  // the player presses R, L in the game
    const char* Step;            // the setting the player steps on the switch screen
    const char* Key;             // the option then changed in the menu
    const char* Value;
    const char* Field;           // the option's setting, null for the view and the panels
    bool Classic, PanelsShown;   // what shows after it (the panels in the landscape view only)
};

constexpr keepCase keepCases[] = {
    {"the view, after the player turned the panels off and stepped the lives", "classic", "on", false, true, "LIVES",
     "quelbar_view", "landscape", nullptr, false, false},
    {"the panels, after the player switched the view and stepped the bonus", "classic", "off", true, false,
     "BONUS LIFE", "quelbar_panels", "on", nullptr, false, true},
    {"the lives, after the player switched the view and the panels and stepped the coinage", "classic", "on", true,
     true, "COINAGE", "quelbar_lives", "6", "LIVES", false, false},
    {"the bonus, after the player switched the view and the panels and stepped the lives", "classic", "on", true, true,
     "LIVES", "quelbar_bonus_life", "6K 60K", "BONUS LIFE", false, false},
    {"the coinage, after the player switched the view and the panels and stepped the bonus", "classic", "on", true,
     true, "BONUS LIFE", "quelbar_coinage", "2 COINS 1 CREDIT", "COINAGE", false, false},
};

TEST_F(Core, AnOptionChangedInTheMenuChangesOnlyItself) {
    for (const keepCase& c : keepCases) {
        SCOPED_TRACE(c.Name);
        testfe::Frontend fe(corePath);
        ASSERT_TRUE(fe.Error.empty()) << fe.Error;
        fe.Options = {{"quelbar_view", c.ViewAtLoad},
                      {"quelbar_panels", c.PanelsAtLoad},
                      {"quelbar_lives", "3"},
                      {"quelbar_bonus_life", "3K 30K"},
                      {"quelbar_coinage", "1 COIN 1 CREDIT"}};
        ASSERT_TRUE(fe.Load(demoSet));
        const auto press = [&](unsigned id) {
            fe.Pad[id] = true;
            fe.run();
            fe.Pad[id] = false;
            fe.run();
            fe.run();
        };
        for (int t = 0; t < 10; t++) fe.run();
        const std::uint8_t atLoad = switchesOf(fe);
        if (c.SwitchView) press(RETRO_DEVICE_ID_JOYPAD_R);
        if (c.SwitchPanels) press(RETRO_DEVICE_ID_JOYPAD_L);
        // The switch screen: open, down to the setting's row, step it, close.
        press(RETRO_DEVICE_ID_JOYPAD_L3);
        for (std::int64_t i = rowFocus(c.Step); i > 0; i--) press(RETRO_DEVICE_ID_JOYPAD_DOWN);
        press(RETRO_DEVICE_ID_JOYPAD_B);  // the pad's A: confirm
        press(RETRO_DEVICE_ID_JOYPAD_A);  // the pad's B: back to the game
        const std::uint8_t player = switchesOf(fe);
        ASSERT_NE(player & field(c.Step).Mask, atLoad & field(c.Step).Mask) << "the player's step did not take";

        fe.Options[c.Key] = c.Value;
        fe.OptionsChanged = true;
        fe.run();
        fe.run();
        const testfe::Frame& f = fe.Frames.back();
        EXPECT_EQ(f.W, c.Classic ? 208u : 426u);
        if (!c.Classic) {
            EXPECT_EQ(panelsShown(f), c.PanelsShown);
        }
        std::uint8_t want = player;
        if (c.Field) {
            const dipui::Field& fd = field(c.Field);
            const auto s = std::find_if(fd.Settings.begin(), fd.Settings.end(),
                                        [&](const dipui::Setting& x) { return x.Name == c.Value; });
            ASSERT_NE(s, fd.Settings.end());
            ASSERT_NE(player & fd.Mask, s->Value) << "the option must change its setting";
            want = static_cast<std::uint8_t>((player & ~fd.Mask) | s->Value);
        }
        EXPECT_EQ(switchesOf(fe), want);
    }
}

// The golden scripts with every key played by its RetroPad button, as the
// core has no keyboard: the coin from Back, the start from Start, fire and
// the shield from the face buttons, the switch screen from L3, the view and
// the panels from the shoulders.
constexpr std::pair<std::string_view, std::string_view> keyToPad[] = {
    {"5", "Back"}, {"1", "Start"}, {"Left", "Left"}, {"Right", "Right"}, {"Up", "Up"},   {"Down", "Down"}, {"Z", "A"},
    {"X", "B"},    {"Tab", "LS"},  {"Enter", "A"},   {"Escape", "B"},    {"F3", "RS"}, {"L", "RB"},      {"P", "LB"},
};

struct padScript {
    std::string Text;        // the script with pad lines for key lines
    std::int64_t Ticks = 0;  // its "# frames" header
    std::string Error;       // a key without a button
};

padScript asPadScript(const std::filesystem::path& path) {
    padScript out;
    std::istringstream in(testproc::readText(path));
    for (std::string line; std::getline(in, line);) {
        std::istringstream f(line);
        std::string tick, kind, name, dir;
        f >> tick >> kind >> name;
        if (tick == "#" && kind == "frames") out.Ticks = std::stoll(name);
        if (kind != "key") continue;
        f >> dir;
        const auto* m = std::find_if(std::begin(keyToPad), std::end(keyToPad), [&](const auto& k) { return k.first == name; });
        if (m == std::end(keyToPad)) {
            out.Error = "no button for the key " + name;
            return out;
        }
        out.Text += tick + " pad " + std::string(m->second) + " " + dir + "\n";
    }
    return out;
}

std::uint64_t hashFrame(const testfe::Frame& f) {
    std::uint64_t h = 1469598103934665603ull ^ (std::uint64_t{f.W} << 32 | f.H);
    for (const std::uint32_t p : f.Pixels) h = (h ^ p) * 1099511628211ull;
    return h;
}

constexpr const char* roundTripScripts[] = {"game", "views", "switches", "dip-coin"};

// At every tick of a whole game, the view and panel switches, the switch
// screen and the machine's resets: the state taken and given back
// serializes to the same bytes again, and the run goes on exactly as one
// that never took a state.
TEST_F(Core, EveryTickSerializesAlikeAfterUnserializing) {
    for (const char* name : roundTripScripts) {
        SCOPED_TRACE(name);
        const padScript ps = asPadScript(std::filesystem::path(GOLDEN_DIR) / (std::string(name) + ".script"));
        ASSERT_TRUE(ps.Error.empty()) << ps.Error;
        ASSERT_GT(ps.Ticks, 0);
        const auto play = [&](bool states, std::vector<std::uint64_t>& frames, std::vector<std::int16_t>& samples) {
            testfe::Frontend fe(corePath);
            ASSERT_TRUE(fe.Error.empty()) << fe.Error;
            ASSERT_TRUE(fe.Load(demoSet));
            Driver d(ps.Text.c_str(), false);
            std::vector<std::uint8_t> a(fe.serialize_size()), b(fe.serialize_size());
            for (std::int64_t t = 0; t < ps.Ticks; t++) {
                d.Tick(fe, t);
                frames.push_back(hashFrame(fe.Frames.back()));
                fe.Frames.clear();
                if (!states) continue;
                ASSERT_TRUE(fe.serialize(a.data(), a.size())) << "tick " << t;
                ASSERT_TRUE(fe.unserialize(a.data(), a.size())) << "tick " << t;
                ASSERT_TRUE(fe.serialize(b.data(), b.size())) << "tick " << t;
                ASSERT_TRUE(a == b) << "tick " << t;
            }
            samples = std::move(fe.Samples);
        };
        std::vector<std::uint64_t> wantFrames, gotFrames;
        std::vector<std::int16_t> wantSamples, gotSamples;
        play(false, wantFrames, wantSamples);
        play(true, gotFrames, gotSamples);
        EXPECT_TRUE(gotFrames == wantFrames);
        EXPECT_TRUE(gotSamples == wantSamples);
    }
}

// An archive the cabinet cannot play: the front end gets the loader's own
// words, in its log and on screen, and no game.
struct badSet {
    const char* Name;
    void (*Make)(const std::filesystem::path& p);
};

constexpr badSet badSets[] = {
    {"a file missing",
     [](const std::filesystem::path& p) {
         auto e = testrom::entries();
         e.pop_back();
         std::string why;
         ASSERT_TRUE(testzip::Write(p, e, &why)) << why;
     }},
    {"not an archive", [](const std::filesystem::path& p) { testfs::WriteBytes(p, "not a zip file"); }},
    {"no such file", [](const std::filesystem::path&) {}},
};

TEST_F(Core, SetsThatCannotPlaySayWhy) {
    for (const badSet& c : badSets) {
        SCOPED_TRACE(c.Name);
        const auto p = dir.Path() / (std::string(c.Name) + ".zip");
        c.Make(p);
        cabinet::Options o;
        o.Paths = {p.string()};
        o.KeepFiles = false;
        const auto want = cabinet::New(o, nullptr);
        ASSERT_FALSE(want.Cab);
        testfe::Frontend fe(corePath);
        ASSERT_TRUE(fe.Error.empty()) << fe.Error;
        EXPECT_FALSE(fe.Load(p.string()));
        ASSERT_EQ(fe.Messages.size(), 1u);
        EXPECT_EQ(fe.Messages[0], want.Error);
        std::string logged;
        for (const std::string& l : fe.Log) logged += l;
        EXPECT_NE(logged.find(want.Error.substr(0, want.Error.find('\n'))), std::string::npos) << logged;
        // Nothing runs and nothing breaks without a game.
        fe.run();
        EXPECT_TRUE(fe.Frames.empty());
        EXPECT_EQ(fe.get_memory_data(RETRO_MEMORY_SYSTEM_RAM), nullptr);
    }
}

// What the cabinet has to say about its files while the core runs (a
// damaged stats.json kept aside, a save that failed) goes to the front
// end's log, where its player looks, and nowhere else; standard error only
// for a front end that offers no log.
struct logCase {
    const char* Name;
    void (*Make)(const std::filesystem::path& saves);
    const char* Line;  // the start of the line logged
};

const logCase logCases[] = {
    {"a damaged stats.json is kept aside",
     [](const std::filesystem::path& saves) { testfs::WriteBytes(saves / "stats.json", "{,}"); },
     "stats.json could not be read (not valid JSON); kept as stats.json.bad"},
    {"the statistics cannot be saved",
     // Its lock cannot be taken: a folder stands where the lock file goes.
     [](const std::filesystem::path& saves) { std::filesystem::create_directories(saves / "stats.json.lock"); },
     "the statistics could not be saved to "},
};

TEST_F(Core, TheCabinetsMessagesGoToTheFrontEndsLog) {
    for (const logCase& c : logCases) {
        for (const bool offersLog : {true, false}) {
            SCOPED_TRACE(std::string(c.Name) + (offersLog ? ", to the log" : ", no log offered"));
            const auto saves = dir.Path() / "saves";
            std::filesystem::remove_all(saves);
            std::filesystem::create_directories(saves);
            c.Make(saves);
            ::testing::internal::CaptureStderr();
            std::vector<std::string> logged;
            {
                void (*answer)(testfe::Frontend&) = nullptr;
                if (!offersLog) answer = [](testfe::Frontend& f) { f.OffersLog = false; };
                testfe::Frontend fe(corePath, answer);
                ASSERT_TRUE(fe.Error.empty()) << fe.Error;
                fe.SaveDir = saves.string();
                ASSERT_TRUE(fe.Load(demoSet));
                Driver d(gameScript, false);
                d.Run(fe, 0, gameTicks);  // coins and a game: counts to save
                fe.Unload();
                logged = fe.Log;
            }
            const std::string err = ::testing::internal::GetCapturedStderr();
            std::string all;
            for (const std::string& l : logged) all += l;
            if (offersLog) {
                EXPECT_NE(all.find(c.Line), std::string::npos) << all;
                EXPECT_EQ(err, "");
            } else {
                EXPECT_EQ(all.find(c.Line), std::string::npos) << all;
                EXPECT_NE(err.find(c.Line), std::string::npos) << err;
            }
        }
    }
}

TEST_F(Core, TellsTheFrontEndWhatItIs) {
    testfe::Frontend fe(corePath);
    ASSERT_TRUE(fe.Error.empty()) << fe.Error;
    EXPECT_EQ(fe.api_version(), 1u);
    retro_system_info info{};
    fe.get_system_info(&info);
    EXPECT_STREQ(info.library_name, "Quelbar");
    EXPECT_STREQ(info.valid_extensions, "zip");
    EXPECT_TRUE(info.need_fullpath);
    EXPECT_TRUE(info.block_extract);
    // The information file the front end reads before loading the core says the same.
    const std::string infoFile = testproc::readText(QUELBAR_CORE_INFO);
    EXPECT_NE(infoFile.find("display_version = \"" + std::string(info.library_version) + "\"\n"), std::string::npos);
    EXPECT_NE(infoFile.find("supported_extensions = \"zip\"\n"), std::string::npos);
    EXPECT_NE(infoFile.find("savestate = \"true\"\n"), std::string::npos);
    EXPECT_NE(infoFile.find("license = \"MIT\"\n"), std::string::npos);
    EXPECT_NE(infoFile.find("memory_descriptors = \"true\"\n"), std::string::npos);

    // The options, each with its values, the machine's own setting first.
    std::vector<std::pair<std::string, std::string>> vars;
    for (const retro_variable& v : fe.Variables) vars.emplace_back(v.key, v.value);
    const std::vector<std::pair<std::string, std::string>> wantVars{
        {"quelbar_view", "View; landscape|classic"},
        {"quelbar_panels", "QUELBAR+ panels (landscape view); on|off"},
        {"quelbar_lives", "Lives (at the next reset); 3|4|5|6"},
        {"quelbar_bonus_life", "Bonus life (at the next reset); 3K 30K|4K 40K|5K 50K|6K 60K"},
        {"quelbar_coinage", "Coinage (at the next reset); 1 COIN 1 CREDIT|2 COINS 1 CREDIT"},
    };
    EXPECT_EQ(vars, wantVars);

    // An answer the core does not know is no answer.
    fe.Options["quelbar_view"] = "sideways";
    fe.Options["quelbar_lives"] = "99";
    ASSERT_TRUE(fe.Load(demoSet));
    // Every RetroPad button the core reads, told by the controls it serves;
    // the bottom face button is the gamepad's A.
    const std::map<unsigned, std::string> buttons(fe.Descriptors.begin(), fe.Descriptors.end());
    EXPECT_EQ(buttons.size(), fe.Descriptors.size()) << "a button told twice";
    EXPECT_EQ(buttons.size(), 14u);
    for (const auto& [id, text] : buttons) EXPECT_FALSE(text.empty()) << id;
    EXPECT_EQ(buttons.count(RETRO_DEVICE_ID_JOYPAD_B) ? buttons.at(RETRO_DEVICE_ID_JOYPAD_B) : "",
              "Fire / DIP: change");
    EXPECT_EQ(buttons.count(RETRO_DEVICE_ID_JOYPAD_SELECT) ? buttons.at(RETRO_DEVICE_ID_JOYPAD_SELECT) : "", "Coin");
    // The front end's default keyboard has keys for these RetroPad buttons
    // (not the second shoulders nor the stick clicks): every control the
    // core reads is on one of them, but the machine reset, which is also
    // the front end's own reset key.
    constexpr unsigned keyed[] = {RETRO_DEVICE_ID_JOYPAD_B,     RETRO_DEVICE_ID_JOYPAD_Y,    RETRO_DEVICE_ID_JOYPAD_SELECT,
                                  RETRO_DEVICE_ID_JOYPAD_START, RETRO_DEVICE_ID_JOYPAD_UP,   RETRO_DEVICE_ID_JOYPAD_DOWN,
                                  RETRO_DEVICE_ID_JOYPAD_LEFT,  RETRO_DEVICE_ID_JOYPAD_RIGHT, RETRO_DEVICE_ID_JOYPAD_A,
                                  RETRO_DEVICE_ID_JOYPAD_X,     RETRO_DEVICE_ID_JOYPAD_L,    RETRO_DEVICE_ID_JOYPAD_R};
    std::map<std::string, bool> reachable;
    for (const auto& [id, text] : buttons)
        reachable[text] = reachable[text] || std::find(std::begin(keyed), std::end(keyed), id) != std::end(keyed);
    for (const auto& [text, on] : reachable) EXPECT_TRUE(on || text == "Machine reset") << text;
    EXPECT_EQ(buttons.count(RETRO_DEVICE_ID_JOYPAD_X) ? buttons.at(RETRO_DEVICE_ID_JOYPAD_X) : "",
              "DIP switches / DIP: close");
    // One player on a RetroPad; states of one size, whole, on any platform.
    const std::vector<std::vector<std::pair<std::string, unsigned>>> wantPorts{{{"RetroPad", RETRO_DEVICE_JOYPAD}}};
    EXPECT_EQ(fe.Ports, wantPorts);
    EXPECT_EQ(fe.Quirks, 0);
    retro_system_av_info av{};
    fe.get_system_av_info(&av);
    EXPECT_EQ(av.timing.fps, 60.0);
    EXPECT_EQ(av.timing.sample_rate, 48000.0);
    EXPECT_EQ(av.geometry.base_width, 426u);
    EXPECT_EQ(av.geometry.base_height, 240u);
    EXPECT_EQ(av.geometry.max_width, 426u);
    EXPECT_EQ(av.geometry.max_height, 256u);
    EXPECT_FLOAT_EQ(av.geometry.aspect_ratio, 426.0f / 240.0f);

    // The classic view chosen in the menu shows at the next frame.
    fe.run();
    fe.Options["quelbar_view"] = "classic";
    fe.OptionsChanged = true;
    fe.run();
    ASSERT_EQ(fe.Frames.size(), 2u);
    EXPECT_EQ(fe.Frames[1].W, 208u);
    EXPECT_EQ(fe.Frames[1].H, 256u);
    fe.get_system_av_info(&av);
    EXPECT_EQ(av.geometry.base_width, 208u);
    EXPECT_FLOAT_EQ(av.geometry.aspect_ratio, 208.0f / 256.0f);
}

// The library shows the front end its entry points and nothing else.
TEST_F(Core, ExportsOnlyTheEntryPoints) {
    const auto r = testproc::Run(dir.Path(), "nm", "-D --defined-only " + testproc::Quoted(corePath));
    ASSERT_EQ(r.Status, 0) << r.Out;
    std::size_t n = 0;
    std::istringstream lines(r.Out);
    for (std::string line; std::getline(lines, line);) {
        const std::string name = line.substr(line.rfind(' ') + 1);
        EXPECT_EQ(name.rfind("retro_", 0), 0u) << name;
        n++;
    }
    EXPECT_EQ(n, 25u);
}

// The options as the oldest front ends see them ("Description; first|second"),
// by key: the values, the default first.
std::map<std::string, std::vector<std::string>> valuesOf(const std::vector<retro_variable>& vars) {
    std::map<std::string, std::vector<std::string>> out;
    for (const retro_variable& v : vars) {
        std::string_view d = v.value;
        d.remove_prefix(d.find("; ") + 2);
        auto& values = out[v.key];
        for (std::size_t at = 0; at <= d.size();) {
            const std::size_t end = std::min(d.find('|', at), d.size());
            values.emplace_back(d.substr(at, end - at));
            at = end + 1;
        }
    }
    return out;
}

// Every generation of front end gets the same options, values and defaults;
// the newest also the two categories, a label for each value and a line of
// help for each option.
TEST_F(Core, OptionsForEveryGenerationOfFrontEnd) {
    std::map<std::string, std::vector<std::string>> want;
    {
        testfe::Frontend old(corePath);
        ASSERT_TRUE(old.Error.empty()) << old.Error;
        want = valuesOf(old.Variables);
        ASSERT_EQ(want.size(), 5u);
    }
    struct versionCase {
        const char* Name;
        void (*Answer)(testfe::Frontend&);
        bool Categories;
    };
    const versionCase cases[] = {
        {"version 1: definitions", [](testfe::Frontend& f) { f.OptionsVersion = 1; }, false},
        {"version 2: categories", [](testfe::Frontend& f) { f.OptionsVersion = 2; }, true},
        {"version 2 told but refused: version 1",
         [](testfe::Frontend& f) {
             f.OptionsVersion = 2;
             f.RefuseV2 = true;
         },
         false},
    };
    for (const versionCase& c : cases) {
        SCOPED_TRACE(c.Name);
        testfe::Frontend fe(corePath, c.Answer);
        ASSERT_TRUE(fe.Error.empty()) << fe.Error;
        EXPECT_TRUE(fe.Variables.empty()) << "told twice";
        std::map<std::string, std::vector<std::string>> got;
        for (const testfe::OptionDef& o : fe.Definitions) {
            auto& values = got[o.Key];
            for (const auto& [value, label] : o.Values) {
                values.push_back(value);
                EXPECT_FALSE(label.empty()) << o.Key << " " << value;
            }
            ASSERT_FALSE(values.empty()) << o.Key;
            EXPECT_EQ(o.Default, values.front()) << o.Key;
            EXPECT_FALSE(o.Desc.empty()) << o.Key;
            EXPECT_FALSE(o.Info.empty()) << o.Key;
        }
        EXPECT_EQ(got, want);
        if (!c.Categories) {
            EXPECT_TRUE(fe.Categories.empty());
            continue;
        }
        const std::vector<std::pair<std::string, std::string>> wantCategories{{"video", "Video"},
                                                                              {"machine", "Machine"}};
        EXPECT_EQ(fe.Categories, wantCategories);
        std::map<std::string, std::string> category, inside;
        for (const testfe::OptionDef& o : fe.Definitions) {
            category[o.Key] = o.Category;
            inside[o.Key] = o.DescCategorized;
        }
        const std::map<std::string, std::string> wantCategory{{"quelbar_view", "video"},
                                                              {"quelbar_panels", "video"},
                                                              {"quelbar_lives", "machine"},
                                                              {"quelbar_bonus_life", "machine"},
                                                              {"quelbar_coinage", "machine"}};
        EXPECT_EQ(category, wantCategory);
        EXPECT_EQ(inside["quelbar_lives"], "Lives") << "within its category an option needs no more words";
    }
}

// The panels' option applies to the landscape view only, and the menu shows
// it only there: at load, through the display callback after the player
// changed the view, and at the next frame for a front end without the
// callback.
TEST_F(Core, ThePanelsOptionShowsOnlyInTheLandscapeView) {
    testfe::Frontend fe(corePath, [](testfe::Frontend& f) { f.OptionsVersion = 2; });
    ASSERT_TRUE(fe.Error.empty()) << fe.Error;
    ASSERT_NE(fe.UpdateDisplay, nullptr);
    fe.Options["quelbar_view"] = "classic";
    ASSERT_TRUE(fe.Load(demoSet));
    ASSERT_TRUE(fe.Shown.count("quelbar_panels"));
    EXPECT_FALSE(fe.Shown["quelbar_panels"]);
    fe.Options["quelbar_view"] = "landscape";
    EXPECT_TRUE(fe.UpdateDisplay()) << "the menu changed";
    EXPECT_TRUE(fe.Shown["quelbar_panels"]);
    EXPECT_FALSE(fe.UpdateDisplay()) << "nothing more to change";
    fe.Options["quelbar_view"] = "classic";
    fe.OptionsChanged = true;
    fe.run();
    EXPECT_FALSE(fe.Shown["quelbar_panels"]);
}

// The machine's memory as a front end's cheats and achievement sets see it:
// the ROM read-only at 0, the work RAM at 0x4000 (the same memory as
// RETRO_MEMORY_SYSTEM_RAM), the other video RAM page at 0x14000. A byte
// written through the map is the machine's own: the next state holds it,
// and holds nothing else new.
TEST_F(Core, TheMemoryMapIsTheMachinesMemory) {
    testfe::Frontend fe(corePath);
    ASSERT_TRUE(fe.Error.empty()) << fe.Error;
    ASSERT_TRUE(fe.Load(demoSet));
    EXPECT_TRUE(fe.Achievements);
    ASSERT_EQ(fe.MemoryMap.size(), 3u);
    struct region {
        std::uint64_t Flags;
        std::size_t Start, Len;
    };
    constexpr region want[] = {
        {RETRO_MEMDESC_CONST, 0x0000, 0x4000},
        {RETRO_MEMDESC_SYSTEM_RAM, 0x4000, 0x1000},
        {RETRO_MEMDESC_VIDEO_RAM, 0x14000, 0x1000},
    };
    for (std::size_t i = 0; i < std::size(want); i++) {
        SCOPED_TRACE(i);
        const retro_memory_descriptor& d = fe.MemoryMap[i];
        EXPECT_EQ(d.flags, want[i].Flags);
        EXPECT_EQ(d.start, want[i].Start);
        EXPECT_EQ(d.len, want[i].Len);
        EXPECT_EQ(d.offset, 0u);
        EXPECT_NE(d.ptr, nullptr);
    }
    EXPECT_EQ(fe.MemoryMap[1].ptr, fe.get_memory_data(RETRO_MEMORY_SYSTEM_RAM));
    EXPECT_EQ(fe.get_memory_size(RETRO_MEMORY_SYSTEM_RAM), 0x1000u);
    // The program's first bytes, as the ROM set holds them.
    const auto rom = static_cast<const std::uint8_t*>(fe.MemoryMap[0].ptr);
    const cabinet::NewResult direct = cabinet::New([&] {
        cabinet::Options o;
        o.Paths = {demoSet};
        o.KeepFiles = false;
        return o;
    }(), nullptr);
    ASSERT_TRUE(direct.Cab) << direct.Error;
    EXPECT_TRUE(std::equal(rom, rom + 0x4000, direct.Cab->Machine().ROM->Main.begin()));

    Driver d(gameScript, false);
    d.Run(fe, 0, 200);
    for (const std::size_t page : {1u, 2u}) {
        SCOPED_TRACE(page);
        std::vector<std::uint8_t> before(fe.serialize_size()), after(fe.serialize_size()), back(fe.serialize_size());
        ASSERT_TRUE(fe.serialize(before.data(), before.size()));
        auto* mem = static_cast<std::uint8_t*>(fe.MemoryMap[page].ptr);
        mem[0x123] = static_cast<std::uint8_t>(mem[0x123] ^ 0x5A);
        ASSERT_TRUE(fe.serialize(after.data(), after.size()));
        mem[0x123] = static_cast<std::uint8_t>(mem[0x123] ^ 0x5A);
        ASSERT_TRUE(fe.serialize(back.data(), back.size()));
        EXPECT_FALSE(after == before);
        EXPECT_TRUE(back == before);
    }
}

// The pictures of ticks ticks of script on a front end of its own, and the
// most questions about the RetroPad the core asked in one of them.
struct played {
    std::vector<std::uint64_t> Frames;
    std::int64_t MostAsked = 0;
};

played play(const char* script, std::int64_t ticks, bool bitmasks) {
    played p;
    testfe::Frontend fe(corePath);
    EXPECT_TRUE(fe.Error.empty()) << fe.Error;
    fe.Bitmasks = bitmasks;
    if (!fe.Error.empty() || !fe.Load(demoSet)) return p;
    Driver d(script, false);
    for (std::int64_t t = 0; t < ticks; t++) {
        const std::int64_t asked = fe.JoypadQueries;
        d.Tick(fe, t);
        p.MostAsked = std::max(p.MostAsked, fe.JoypadQueries - asked);
        p.Frames.push_back(hashFrame(fe.Frames.back()));
        fe.Frames.clear();
    }
    return p;
}

// Where the front end offers bitmasks the core asks once a frame for every
// button; the game plays the same either way.
TEST_F(Core, OneQuestionAFrameForEveryButton) {
    const played each = play(gameScript, gameTicks, false), once = play(gameScript, gameTicks, true);
    ASSERT_EQ(each.Frames.size(), static_cast<std::size_t>(gameTicks));
    EXPECT_TRUE(once.Frames == each.Frames);
    EXPECT_EQ(once.MostAsked, 1);
    EXPECT_GT(each.MostAsked, 1);
}

// Inside a front end, leaving is the front end's business: Select and
// Start held together for two seconds in a game change nothing.
TEST_F(Core, SelectAndStartHeldDoNotDropTheGame) {
    const std::string game = "60 pad Back down\n63 pad Back up\n90 pad Start down\n94 pad Start up\n";
    const std::string held = game + "200 pad Back down\n200 pad Start down\n330 pad Back up\n330 pad Start up\n";
    const played plain = play(game.c_str(), 400, false), holding = play(held.c_str(), 400, false);
    ASSERT_EQ(plain.Frames.size(), 400u);
    EXPECT_TRUE(holding.Frames == plain.Frames);
}

}  // namespace
