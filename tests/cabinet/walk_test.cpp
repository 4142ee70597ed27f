// Every component's save-state walk serves both directions: what it writes,
// read back into a fresh one, writes again as the same bytes, and the
// reading takes every byte. Each component is first filled by its own walk
// with a filler that gives every field a value of its own within its range,
// unlike a fresh one's: a field the reading leaves alone, or the work after
// reading done wrong (where the waiting samples go), shows as bytes that
// differ.
#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "assets/assets.h"
#include "board/board.h"
#include "board/sound.h"
#include "cabinet/dipinput.h"
#include "cabinet/gameinput.h"
#include "cabinet/pad.h"
#include "cabinet/pointer.h"
#include "dipui/dipui.h"
#include "dipui/model.h"
#include "i8085/i8085.h"
#include "stats/stats.h"

namespace {

// Walks an object giving each field the next value of its kind: in range,
// and away from the range's low end (where a fresh field often is) when the
// range allows. It is no reader: the walks' work after reading is left to
// the reader under test.
class filler {
public:
    static constexpr bool Reading = false;

    void U8(std::uint8_t& v) { v = static_cast<std::uint8_t>(next()); }
    void U8(std::uint8_t& v, std::int64_t lo, std::int64_t hi, const char*) { v = static_cast<std::uint8_t>(in(lo, hi)); }
    void Bool(bool& v) { v = true; }  // a fresh flag is false
    void U16(std::uint16_t& v) { v = static_cast<std::uint16_t>(next() * 257); }
    void U32(std::uint32_t& v) { v = static_cast<std::uint32_t>(next() * 65537); }
    void U32(std::uint32_t& v, std::int64_t lo, std::int64_t hi, const char*) { v = static_cast<std::uint32_t>(in(lo, hi)); }
    void U64(std::uint64_t& v) { v = next() * 0x100000001ull; }
    void I64(std::int64_t& v) { v = -static_cast<std::int64_t>(next()) * 1000003; }
    void I64(std::int64_t& v, std::int64_t lo, std::int64_t hi, const char*) { v = in(lo, hi); }
    void F32(float& v) { v = static_cast<float>(next()) / 8; }
    void F64(double& v) { v = static_cast<double>(next()) / 16; }
    void Real(double& v, double lo, double hi, const char*) { v = lo + (hi - lo) * static_cast<double>(next() % 7 + 1) / 9; }
    void Finite(double& v) { v = -static_cast<double>(next()) / 16; }
    void Count(std::size_t& n, std::size_t hi, const char*) { n = static_cast<std::size_t>(in(0, static_cast<std::int64_t>(hi))); }
    void Bytes(std::span<std::uint8_t> b) {
        for (std::uint8_t& v : b) U8(v);
    }
    // Relations between fields are each case's to set.
    void Check(bool, const char*) {}

private:
    std::uint64_t next() { return ++k; }
    std::int64_t in(std::int64_t lo, std::int64_t hi) {
        return hi == lo ? lo : lo + 1 + static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(hi - lo));
    }
    std::uint64_t k = 0;
};

template <class T>
std::vector<std::uint8_t> written(const T& x) {
    std::vector<std::uint8_t> out;
    archive::Writer w(out);
    Walk(w, x);
    return out;
}

struct roundTrip {
    std::vector<std::uint8_t> Fresh;    // a fresh one, written
    std::vector<std::uint8_t> Written;  // the filled one, written
    std::vector<std::uint8_t> Again;    // a fresh one that read Written, written
    bool Ok = false;
    std::string Error;
    std::size_t Left = 0;
};

template <class T>
std::unique_ptr<T> fresh() {
    return std::make_unique<T>();
}

std::unique_ptr<board::Board> freshBoard() {
    static const auto roms = std::make_unique<assets::ROMs>();
    return std::make_unique<board::Board>(*roms);
}

std::unique_ptr<dipui::Screen> freshScreen() {
    return std::make_unique<dipui::Screen>(dipui::New(
        dipui::MachineSpec(), [](std::int64_t) { return std::uint8_t{0x60}; }, [](std::int64_t, std::uint8_t) {}));
}

template <class T>
void unrelated(T&) {}

// What the filler cannot know: the melody's banks are 0 and 6, samples
// wait in the middle of the sound's buffer (drained from the front, not yet
// from the back), and the processor is less than an instruction past the
// frame's start.
void relate(board::Melody& m) { m.shift = 6; }
void relate(board::Sound& s) {
    relate(s.mel);
    s.outBegin = 6;
    s.outEnd = 20;
    for (std::size_t i = s.outBegin; i < s.outEnd; i++) s.out[i] = static_cast<float>(i) / 32;
}
void relate(board::Board& b) {
    b.FrameStart = b.CPU.Cycles;
    relate(b.Snd);
}

template <class T, std::unique_ptr<T> (*Make)() = fresh<T>, void (*Relate)(T&) = unrelated<T>>
roundTrip run() {
    roundTrip r;
    const std::unique_ptr<T> filled = Make(), into = Make();
    filler f;
    Walk(f, *filled);
    Relate(*filled);
    r.Fresh = written(*into);
    r.Written = written(*filled);
    archive::Reader rd(r.Written);
    Walk(rd, *into);
    r.Ok = rd.Ok();
    r.Error = rd.Error();
    r.Left = rd.Left();
    r.Again = written(*into);
    return r;
}

struct component {
    const char* Name;
    roundTrip (*Run)();
};

constexpr component components[] = {
    {"processor", run<i8085::CPU>},
    {"queued sound write", run<board::SoundEvent>},
    {"555 oscillator", run<board::Osc555>},
    {"note divider", run<board::Note>},
    {"melody", run<board::Melody, fresh<board::Melody>, relate>},
    {"sound section", run<board::Sound, fresh<board::Sound>, relate>},
    {"board", run<board::Board, freshBoard, relate>},
    {"play counts", run<stats::Counts>},
    {"statistics tracker", run<stats::Tracker>},
    {"gamepad tracker", run<cabinet::PadTracker>},
    {"DIP screen", run<dipui::Screen, freshScreen>},
};

TEST(Walk, EveryComponentReadsBackWhatItWrote) {
    for (const component& c : components) {
        SCOPED_TRACE(c.Name);
        const roundTrip r = c.Run();
        ASSERT_TRUE(r.Ok) << r.Error;
        EXPECT_EQ(r.Left, 0u);
        EXPECT_NE(r.Written, r.Fresh) << "the filler changed nothing";
        EXPECT_EQ(r.Again, r.Written);
    }
}

// Where each field goes in a state: states written by earlier builds must
// still read, and two fields of one walk swapped would read each other's
// values from them (a round trip through the same walk cannot show it).
// Every field has a value of its own; the flags run through patterns that
// give each one its own sequence over the cases.
class bytes {
public:
    bytes& I64(std::int64_t v) { return le(static_cast<std::uint64_t>(v), 8); }
    bytes& Flag(bool v) { return le(v ? 1 : 0, 1); }
    bytes& U8(std::uint8_t v) { return le(v, 1); }
    bytes& F64(double v) { return le(std::bit_cast<std::uint64_t>(v), 8); }
    std::vector<std::uint8_t> B;

private:
    bytes& le(std::uint64_t v, std::size_t n) {
        for (std::size_t i = 0; i < n; i++) B.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
};

TEST(Walk, EachFieldKeepsItsPlaceInTheState) {
    {
        SCOPED_TRACE("pointer");
        cabinet::Pointer p;
        p.X = -5;
        p.Y = 700;
        p.Idle = 9;
        p.Hover = true;
        EXPECT_EQ(written(p), bytes().I64(-5).I64(700).I64(9).Flag(true).B);
    }
    constexpr unsigned patterns[] = {0b1010101, 0b1100110, 0b1111000};
    for (const unsigned m : patterns) {
        SCOPED_TRACE("flags " + std::to_string(m));
        auto bit = [m](int i) { return (m >> (6 - i) & 1) != 0; };
        cabinet::DipInput d;
        for (std::size_t i = 0; i < cabinet::DipKeptButtons.size(); i++)
            if (bit(static_cast<int>(i))) d.Was |= std::uint32_t{1} << static_cast<unsigned>(cabinet::DipKeptButtons[i]);
        d.Was |= std::uint32_t{1} << static_cast<unsigned>(cabinet::Pad::X);  // a button the state does not keep
        d.X = 11;
        d.Y = -13;
        bytes want;
        for (int i = 0; i < 5; i++) want.Flag(bit(i));
        EXPECT_EQ(written(d), want.I64(11).I64(-13).B) << "DIP screen's input";

        cabinet::GameInput g;
        g.Coin = 3;
        cabinet::PadTracker& t = g.Pads;
        t.coinHeld = 40;
        t.quitHeld = 50;
        const auto was = [&t](cabinet::Action a) { return &t.was[static_cast<std::size_t>(a)]; };
        using cabinet::Action;
        t.was[static_cast<std::size_t>(Action::Fire)] = true;  // a level the state does not keep
        bool* flags[] = {&t.coinInQuit,         was(Action::Coin),  was(Action::View), was(Action::Panels),
                         was(Action::Reset),    was(Action::Dips),  &t.connected};
        for (int i = 0; i < 7; i++) *flags[i] = bit(i);
        bytes pads;
        pads.I64(3).I64(40).Flag(bit(0)).I64(50);
        for (int i = 1; i < 7; i++) pads.Flag(bit(i));
        EXPECT_EQ(written(g), pads.B) << "game's controls";
    }
    {
        SCOPED_TRACE("queued sound write");
        EXPECT_EQ(written(board::SoundEvent{0.25, 1, 0x35}), bytes().F64(0.25).U8(1).U8(0x35).B);
    }
}

}  // namespace
