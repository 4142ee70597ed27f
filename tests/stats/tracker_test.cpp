/*
 * Feeds the tracker made-up frames and checks what it counts from the differences between them. A
 * test describes each frame by the few values that matter, show turns it into an Observation and
 * passes it to Frame, and the totals are read from the tracker's Game, Life and Unsaved. Order
 * matters throughout: presses, score rises, lost lives and tune changes count against the frame
 * before, and the frame that starts a game sets the reference for score, lives and tune.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "board/io.h"
#include "stats/stats.h"

namespace {

// What the game shows the tracker after one frame.
struct frame {
    std::uint8_t Flag = 1;       // game flag byte
    std::uint8_t In = 0xFF;      // In0, active low
    std::uint8_t B = 0;          // sound register B; bits 7-6 are the tune number
    // The same in each frame that does not set it, so no ship is lost by accident. A later
    // lives(0) therefore loses three.
    std::uint8_t Lives = 3;
    std::uint32_t Score = 0;     // six BCD digits, as 0x001250 for 00 12 50
};

constexpr frame idle(std::uint8_t in = 0xFF) { return {.Flag = 0, .In = in}; }
constexpr frame play(std::uint8_t in = 0xFF) { return {.In = in}; }
constexpr frame score(std::uint32_t bcd) { return {.Score = bcd}; }
constexpr frame lives(std::uint8_t n) { return {.Lives = n}; }
constexpr frame tune(std::uint8_t b) { return {.B = b}; }
// Lets a table row set several fields of one frame. A bare braced frame as the first item would be
// taken as the braces of the array inside std::array, and the row would not compile.
constexpr frame with(frame f) { return f; }

constexpr std::uint8_t fire = board::Press(board::InReleased, board::InFire);
// A pressed button is a 0 bit, so fire & shield has both held down; an OR would release them. In
// the table, 0x00 | 0x10 | 0x80 holds down all inputs but the two at those bits and expects no
// count.
constexpr std::uint8_t shield = board::Press(board::InReleased, board::InShield);

struct trackCase {
    const char* Name;
    std::array<frame, 8> Frames;
    // How many of the Frames to show. The array's unused places hold default frames, whose Flag is
    // 1, so showing all eight would start a game even in the rows that expect none.
    std::size_t N;
    stats::Counts Game;  // expected after the frames
    stats::Counts Life;
    // Expected after the last frame shown, so rows that end on a flag other than 1 set it to
    // false.
    bool Active = true;
};

// Life starts at zero in every case, so it differs from Game only by the games count.
constexpr trackCase trackCases[] = {
    {"fire held over many frames is one shot",
     {play(), play(fire), play(fire), play(fire), play(fire)}, 5,
     {.Shots = 1}, {.Games = 1, .Shots = 1}},
    {"fire released and pressed again is two shots",
     {play(), play(fire), play(), play(fire)}, 4,
     {.Shots = 2}, {.Games = 1, .Shots = 2}},
    {"presses outside play count nothing",
     {idle(), idle(fire), idle(), idle(fire & shield)}, 4,
     {}, {}, false},
    {"a press under way at the game start counts nothing",
     {idle(), idle(fire), play(fire), play(fire)}, 4,
     {}, {.Games = 1}},
    {"a press in the very frame of the game start counts",
     {idle(), play(fire)}, 2,
     {.Shots = 1}, {.Games = 1, .Shots = 1}},
    {"fire and shield together count one each",
     {play(), play(fire & shield), play()}, 3,
     {.Shots = 1, .Shields = 1}, {.Games = 1, .Shots = 1, .Shields = 1}},
    {"other input bits count nothing",
     {play(), play(0x00 | 0x10 | 0x80), play(0xFF)}, 3,
     {}, {.Games = 1}},
    {"BCD score 00 12 50 to 00 13 00 is one hit",
     {score(0x001250), score(0x001300)}, 2,
     {.Hits = 1, .BestScore = 1300}, {.Games = 1, .Hits = 1, .BestScore = 1300}},
    {"a rise of 10000 is no hit",
     {score(0x000000), score(0x010000)}, 2,
     {.BestScore = 10000}, {.Games = 1, .BestScore = 10000}},
    {"a rise of 9999 is one hit",
     {score(0x000000), score(0x009999)}, 2,
     {.Hits = 1, .BestScore = 9999}, {.Games = 1, .Hits = 1, .BestScore = 9999}},
    {"rises in three frames are three hits, a fall none",
     {score(0), score(0x50), score(0x100), score(0x50), score(0x150)}, 5,
     {.Hits = 3, .BestScore = 150}, {.Games = 1, .Hits = 3, .BestScore = 150}},
    {"a score nibble above 9 counts as 10 to 15",
     {score(0), score(0x0000AB)}, 2,
     {.Hits = 1, .BestScore = 111}, {.Games = 1, .Hits = 1, .BestScore = 111}},
    {"the score already shown at the game start is no hit",
     {with({.Flag = 0, .Score = 0x001000}), score(0x001000)}, 2,
     {.BestScore = 1000}, {.Games = 1, .BestScore = 1000}},
    {"lives 3 to 1 lose two ships",
     {lives(3), lives(1)}, 2,
     {.ShipsLost = 2}, {.Games = 1, .ShipsLost = 2}},
    {"lives 2 to 3 lose nothing, and the rise is the new reference",
     {lives(2), lives(3), lives(2)}, 3,
     {.ShipsLost = 1}, {.Games = 1, .ShipsLost = 1}},
    {"melody tunes 0 2 2 1 2 meet two motherships",
     {tune(0x00), tune(0x80), tune(0x80), tune(0x40), tune(0x80)}, 5,
     {.Motherships = 2}, {.Games = 1, .Motherships = 2}},
    {"the low bits of register B are not the tune",
     {tune(0x80), tune(0x81), tune(0xBF), tune(0x80)}, 4,
     {}, {.Games = 1}},
    {"tune 3 is no mothership",
     {tune(0x00), tune(0xC0), tune(0x00)}, 3,
     {}, {.Games = 1}},
    {"the tune playing at the game start is no mothership",
     {with({.Flag = 0, .B = 0x80}), tune(0x80)}, 2,
     {}, {.Games = 1}},
    {"only the flag value 1 is play",
     {with({.Flag = 2}), with({.Flag = 2, .In = fire}), with({.Flag = 0xFF}), with({.Flag = 0xFF, .In = fire})}, 4,
     {}, {}, false},
    {"a game that ended keeps its counts until the next starts",
     {play(), play(fire), idle(), idle(fire)}, 4,
     {.Shots = 1}, {.Games = 1, .Shots = 1}, false},
    {"the next game starts from zero and the games add up",
     {play(), play(fire), idle(), play(), play(shield)}, 5,
     {.Shields = 1}, {.Games = 2, .Shots = 1, .Shields = 1}},
};

class TrackerTest : public ::testing::Test {
protected:
    // Each call is exactly one frame for the tracker, so two calls in a row are what makes an edge
    // such as a press or a lost life.
    void show(const frame& f) {
        stats::Observation o;
        o.GameFlag = f.Flag;
        o.Lives = f.Lives;
        // High byte first: 0x001250 becomes 0x00, 0x12, 0x50, two decimal digits to a byte.
        // Nibbles pass unchecked, which lets a row send 0xAB and expect 10 * 10 + 11 = 111.
        o.Score = {static_cast<std::uint8_t>(f.Score >> 16), static_cast<std::uint8_t>(f.Score >> 8),
                   static_cast<std::uint8_t>(f.Score)};
        o.In0 = f.In;
        o.Tune = board::Tune(f.B);
        t.Frame(o);
    }

    stats::Tracker t = stats::New();
};

TEST_F(TrackerTest, CountsPlayEvents) {
    for (const trackCase& c : trackCases) {
        SCOPED_TRACE(c.Name);
        // The rows share one fixture object, so without this the counts and the last frame would
        // carry over into the next row.
        t = stats::New();
        for (std::size_t i = 0; i < c.N; i++) show(c.Frames[i]);
        EXPECT_EQ(t.Game, c.Game);
        EXPECT_EQ(t.Life, c.Life);
        EXPECT_EQ(t.Unsaved, c.Life) << "what the frames counted is what the next save adds to the file";
        EXPECT_EQ(t.Game.Games, 0) << "the games count is kept only for all time";
        EXPECT_EQ(t.Active, c.Active);
    }
}

TEST_F(TrackerTest, GameStartZeroesTheGameAndMarksLifeUnsaved) {
    // Written straight into the tracker, as if earlier games had been counted. The start must add
    // one to Games and leave the other all-time values alone, while Game loses everything, its
    // best score included.
    t.Life = {.Games = 4, .Shots = 40, .BestScore = 9000};
    t.Game = {.Shots = 7, .Hits = 3, .ShipsLost = 3, .BestScore = 500};
    show(idle());
    EXPECT_FALSE(t.Dirty) << "nothing happens between games";
    show(play());
    EXPECT_TRUE(t.Active);
    EXPECT_TRUE(t.Dirty);
    EXPECT_EQ(t.Game, stats::Counts{});
    EXPECT_EQ(t.Life, (stats::Counts{.Games = 5, .Shots = 40, .BestScore = 9000}));
}

TEST_F(TrackerTest, BestScoreIsKeptPerGameAndForAllTime) {
    t.Life.BestScore = 50000;
    show(idle());
    show(score(0x000000));
    // The game start has just set the mark, so it is cleared here to see whether the best score
    // alone sets it again.
    t.Dirty = false;
    // A jump past the game's best but below the all-time best: no hit, and
    // the game's best alone leaves the saved counts clean.
    show(score(0x020000));
    EXPECT_EQ(t.Game.BestScore, 20000);
    EXPECT_EQ(t.Life.BestScore, 50000);
    EXPECT_FALSE(t.Dirty);
    // 60000 passes the all-time 50000, so this time the saved counts change. The rise of 40000 is
    // again too large to be a hit.
    show(score(0x060000));
    EXPECT_EQ(t.Game.BestScore, 60000);
    EXPECT_EQ(t.Life.BestScore, 60000);
    EXPECT_TRUE(t.Dirty);
    // A lower score later in the game lowers neither.
    show(score(0x000100));
    EXPECT_EQ(t.Game.BestScore, 60000);
    EXPECT_EQ(t.Life.BestScore, 60000);
}

TEST_F(TrackerTest, ActiveClearedByTheCabinetStartsANewGame) {
    show(play());
    show(play(fire));
    // The flag byte stays 1 throughout, so the next frame can only be seen as a start through
    // Active, not through a change of the flag.
    t.Active = false;  // the cabinet reset the machine under a running game
    show(play());
    EXPECT_EQ(t.Life.Games, 2);
    EXPECT_EQ(t.Game, stats::Counts{});
}

TEST_F(TrackerTest, CountersStopAtTheEdgeOfTheRange) {
    constexpr auto top = std::numeric_limits<std::int64_t>::max();
    t.Life = {.Games = top, .Shots = top, .ShipsLost = top - 1};
    show(play());
    show(play(fire));
    // Lives go from 3 to 0, so 3 is added to top - 1. The sum has to stop at top although the
    // counter was not there yet, so testing for a full counter beforehand is not enough.
    show(lives(0));
    EXPECT_EQ(t.Life.Games, top);
    EXPECT_EQ(t.Life.Shots, top);
    EXPECT_EQ(t.Life.ShipsLost, top);
}

TEST(Tracker, AnEmptyObservationIsNoGameAndCountsNothing) {
    stats::Tracker t = stats::New();
    // The default flag is not 1, so whatever the other fields hold, this frame lies outside play.
    t.Frame({});
    EXPECT_EQ(t.Life, stats::Counts{});
    EXPECT_FALSE(t.Dirty);
    EXPECT_FALSE(t.Active);
}

}  // namespace
