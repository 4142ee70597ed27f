/*
 * Checks the statistics panels at two levels: the text made from counts and rates, and single
 * pixels of the drawn panels. The drawing tests paint a 426 x 240 canvas in the sentinel colour,
 * set a tracker's fields by hand, draw once and read pixels back, so a sentinel pixel means
 * nothing was drawn there. Positions and colours are written out as numbers, so a change of layout
 * or colour has to be made here as well.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "stats/stats.h"
#include "support/canvas.h"
#include "video/image.h"
#include "video/video.h"

namespace {

constexpr video::RGBA sentinel = testimg::Sentinel;
constexpr video::RGBA pink{255, 120, 170, 255};
constexpr video::RGBA yellow{255, 220, 60, 255};
constexpr video::RGBA greyBlue{120, 130, 150, 255};
constexpr video::RGBA label{120, 200, 255, 255};
constexpr video::RGBA white{255, 255, 255, 255};

constexpr auto i64max = std::numeric_limits<std::int64_t>::max();
constexpr auto i64min = std::numeric_limits<std::int64_t>::min();

struct numCase {
    std::int64_t N;
    const char* Want;
};

// 999 and 1000 sit on either side of the first comma, and -100000 checks that none follows the
// sign. The smallest value has no positive counterpart in 64 bits, so plain negation before taking
// the digits would overflow.
constexpr numCase numCases[] = {
    {0, "0"},
    {7, "7"},
    {999, "999"},
    {1000, "1,000"},
    {100000, "100,000"},
    {1234567, "1,234,567"},
    {-1, "-1"},
    {-999, "-999"},
    {-1000, "-1,000"},
    {-100000, "-100,000"},
    {i64max, "9,223,372,036,854,775,807"},
    {i64min, "-9,223,372,036,854,775,808"},
};

TEST(Panels, NumGroupsDigitsInThrees) {
    for (const numCase& c : numCases) {
        SCOPED_TRACE(c.Want);
        EXPECT_EQ(stats::num(c.N).Str(), c.Want);
    }
}

struct rateCase {
    const char* Name;
    std::int64_t Shots, Hits;
    // In tenths of a percent, from 0 to 1000: 3 hits in 7 shots is 3000 / 7 = 428.57, kept as 428
    // and written 42.8%.
    std::int64_t Rate;
    const char* Text;
};

// Zero or negative shots give 0 instead of a division, and hits below 0 or above Shots are held to
// 0 or 1000. With i64max shots, Hits * 1000 no longer fits in 64 bits, so those rows fail a plain
// multiply and divide.
constexpr rateCase rateCases[] = {
    {"no shots", 0, 0, 0, "0.0%"},
    {"hits without shots", 0, 5, 0, "0.0%"},
    {"negative shots", -4, 2, 0, "0.0%"},
    {"3 of 7 truncates", 7, 3, 428, "42.8%"},
    {"2 of 3 truncates", 3, 2, 666, "66.6%"},
    {"1 of 1000", 1000, 1, 1, "0.1%"},
    {"1 of 1001 rounds down to 0", 1001, 1, 0, "0.0%"},
    {"all hit", 5, 5, 1000, "100.0%"},
    {"more hits than shots", 3, 7, 1000, "100.0%"},
    {"negative hits", 7, -3, 0, "0.0%"},
    {"huge counts, half hit", i64max, i64max / 2, 500, "50.0%"},
    {"huge counts, one short of all", i64max, i64max - 1, 999, "99.9%"},
    {"huge hits beyond shots", 10, i64max, 1000, "100.0%"},
};

TEST(Panels, HitRateAndPercent) {
    for (const rateCase& c : rateCases) {
        SCOPED_TRACE(c.Name);
        const std::int64_t r = stats::HitRate({.Shots = c.Shots, .Hits = c.Hits});
        EXPECT_EQ(r, c.Rate);
        EXPECT_EQ(stats::pct(r).Str(), c.Text);
    }
    EXPECT_EQ(stats::pct(456).Str(), "45.6%");
    // No row above yields a negative rate, so the sign is tried on pct directly. The smallest
    // value then shows that just the last digit goes behind the point.
    EXPECT_EQ(stats::pct(-456).Str(), "-45.6%");
    EXPECT_EQ(stats::pct(i64min).Str(), "-922337203685477580.8%");
}

struct pixelCase {
    const char* Name;
    std::int64_t X, Y;
    video::RGBA Want;
};

// Values are chosen to end in a digit or sign whose top row fills the last
// column, so that the right end of each value shows at (x + 97, row).
constexpr stats::Counts game{.Games = 99, .Shots = 10, .Hits = 20, .Shields = 30, .Motherships = 40, .ShipsLost = 50,
                             .BestScore = 60};
// Hits exceed Shots here as in game, so both hit rates read 100.0% and end in the sign.
constexpr stats::Counts life{.Games = 1000, .Shots = 2000, .Hits = 3000, .Shields = 4000, .Motherships = 5000,
                             .ShipsLost = 6000, .BestScore = 700000};

// Values end 97 columns right of where their labels start: 5 + 97 = 102 and 322 + 97 = 419. Rows
// are 7 apart, so the six game rows run from 52 to 87, and the eight all-time rows, with GAMES and
// BEST on top, from 71 to 120.
constexpr pixelCase panelCases[] = {
    {"QUELBAR+ heading", 5, 34, pink},
    {"row label SHOTS", 5, 52, label},
    {"row label HITS", 5, 59, label},
    {"row label HIT RATE", 5, 66, label},
    {"row label MOTHERSHIPS", 5, 80, label},
    {"row label SHIPS LOST", 5, 87, label},
    {"game shots end", 102, 52, white},
    {"game hits end", 102, 59, white},
    {"game hit rate end", 102, 66, white},
    {"game shields end", 102, 73, white},
    {"game motherships end", 102, 80, yellow},
    {"game ships lost end", 102, 87, white},
    {"nothing right of a value", 103, 52, sentinel},
    {"nothing right of the motherships", 103, 80, sentinel},
    // "10" is 7 pixels wide: its 1 starts at 96 with an empty top-left pixel.
    {"game shots start", 97, 52, white},
    {"game shots before start", 96, 52, sentinel},
    {"ALL TIME heading", 322, 62, yellow},
    {"row label GAMES", 322, 71, label},
    {"row label BEST", 322, 78, label},
    {"row label SHIPS LOST right", 322, 120, label},
    {"all-time games end", 419, 71, white},
    {"all-time best end", 419, 78, yellow},
    {"all-time shots end", 419, 85, white},
    {"all-time hits end", 419, 92, white},
    {"all-time hit rate end", 419, 99, white},
    {"all-time shields end", 419, 106, white},
    {"all-time motherships end", 419, 113, yellow},
    {"all-time ships lost end", 419, 120, white},
    {"nothing right of an all-time value", 420, 71, sentinel},
    // "700,000" is 27 pixels wide and starts at 322 + 98 - 27.
    {"all-time best start", 393, 78, yellow},
    {"all-time best before start", 392, 78, sentinel},
    {"the game picture is left alone", 213, 120, sentinel},
    {"no row below the panels", 5, 94, sentinel},
};

TEST(Panels, DrawPanelsLandmarks) {
    video::Image img = testimg::Filled(426, 240);
    stats::Tracker t = stats::New();
    t.Active = true;
    t.Game = game;
    t.Life = life;
    stats::DrawPanels(img, t);
    for (const pixelCase& c : panelCases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(img.Get(c.X, c.Y), c.Want);
    }
    EXPECT_EQ(img.Get(5, 43), yellow) << "THIS GAME while a game runs";
}

TEST(Panels, InsertCoinBetweenGames) {
    video::Image img = testimg::Filled(426, 240);
    stats::Tracker t = stats::New();
    // Active stays as New leaves it, so the heading takes its other colour while Game is still
    // drawn.
    t.Game = game;
    stats::DrawPanels(img, t);
    EXPECT_EQ(img.Get(5, 43), greyBlue);
    EXPECT_EQ(img.Get(102, 52), white) << "the last game's counts stay on show";
}

TEST(Panels, AValueTooWideOverlapsItsLabelAndStaysInTheImage) {
    video::Image img = testimg::Filled(426, 240);
    stats::Tracker t = stats::New();
    // The longest text there is: a sign, 19 digits and 6 commas. At 4 columns a character, less
    // the last gap, it takes 26 * 4 - 1 = 103 pixels, 5 more than the 98 columns from label start
    // to value end.
    t.Game.Shots = i64min;
    t.Life.Shots = i64min;
    stats::DrawPanels(img, t);
    // 26 characters, 103 pixels: the game value starts at column 0, over
    // its label, and still ends where every value ends.
    EXPECT_EQ(img.Get(102, 52), white);
    EXPECT_EQ(img.Get(0, 52 + 2), white) << "the minus sign";
    // The minus and its gap take columns 0 to 3, so the 9 starts at 4 and covers 5. White here
    // also shows that the value is drawn after its label.
    EXPECT_EQ(img.Get(5, 52), white) << "the 9 over the label's S";
    // On the right the same value runs from 317 into the game picture's edge.
    EXPECT_EQ(img.Get(419, 85), white);
    EXPECT_EQ(img.Get(317, 85 + 2), white);
}

// The cabinet keeps the panels' pixels between draws and draws the field and
// the score regions anew around them, so the panels must never reach into
// either, whatever the counts.
TEST(Panels, StayOutOfTheFieldAndTheScoreRegions) {
    struct {
        const char* Name;
        bool Active;
        std::int64_t Value;
    } cases[] = {
        {"nothing counted yet", false, 0},
        {"a game under way", true, 123456},
        {"the widest counts", true, i64min},
        {"the largest counts", false, i64max},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        stats::Tracker t = stats::New();
        t.Active = c.Active;
        // Both sets get the same value in all seven fields. The list is positional, so a field
        // added to Counts would keep its default until the list grows too.
        for (stats::Counts* n : {&t.Game, &t.Life}) {
            *n = {c.Value, c.Value, c.Value, c.Value, c.Value, c.Value, c.Value};
        }
        video::Image img = testimg::Filled(426, 240);
        stats::DrawPanels(img, t);
        // The far edges x0 + w and y0 + h are excluded. The scan stops at the first changed pixel,
        // which the failure names.
        auto untouched = [&](std::int64_t x0, std::int64_t y0, std::int64_t w, std::int64_t h) {
            for (std::int64_t y = y0; y < y0 + h; y++)
                for (std::int64_t x = x0; x < x0 + w; x++)
                    if (img.Get(x, y) != sentinel) return testing::AssertionFailure() << "(" << x << ", " << y << ")";
            return testing::AssertionSuccess();
        };
        EXPECT_TRUE(untouched(video::FieldX, 0, video::PortW, video::LandH)) << "the field";
        for (const video::Region& r : video::HUDRegions) EXPECT_TRUE(untouched(r.DX, r.DY, r.W, r.H)) << "a score region";
    }
}

}  // namespace
