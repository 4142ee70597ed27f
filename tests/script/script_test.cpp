/*
 * Checks the two halves of script playback: text is parsed into a list of events ordered by tick,
 * and a player turns that list into the input state of one tick at a time. The parser tests feed
 * it good and bad text and compare the whole error message. The player tests move the parsed
 * events into a player and ask it for ticks in rising order from 0, since whether a key counts as
 * pressed depends on what was held before.
 */
#include "script/script.h"

#include <gtest/gtest.h>

namespace {

using cabinet::Key;
using cabinet::Pad;

TEST(Script, MalformedLinesNameTheirLine) {
    struct Case {
        const char* Name;
        const char* Text;
        const char* Error;  // empty: valid
    };
    constexpr Case cases[] = {
        {"empty", "", ""},
        {"comments and blanks", "# hello\n\n   \n5 key Z down # fire\n", ""},
        {"every kind", "0 key LeftCtrl down\n1 pad Start up\n2 axis X -0.75\n3 mouse 10 20.5\n4 click\n5 touch 1 2\n", ""},
        {"windows line ends", "0 key Z down\r\n1 key Z up\r\n", ""},
        {"any key of the keyboard", "0 key Q down\n1 key KeypadEnter down\n2 key RightCtrl up\n", ""},
        {"unknown key", "0 key Z down\n3 key AltGr down\n", "line 2: unknown key name 'AltGr'"},
        {"key names are not pad names", "0 key Guide down\n", "line 1: unknown key name 'Guide'"},
        {"unknown pad button", "7 pad Home down\n", "line 1: unknown pad name 'Home'"},
        {"key names are exact", "0 key space down\n", "line 1: unknown key name 'space'"},
        {"bad direction", "0 key Z pressed\n", "line 1: expected down or up, not 'pressed'"},
        {"negative tick", "-1 key Z down\n", "line 1: the tick must be a whole number from 0 up"},
        {"tick not a number", "x key Z down\n", "line 1: the tick must be a whole number from 0 up"},
        {"huge tick", "99999999999999999999 click\n", "line 1: the tick must be a whole number from 0 up"},
        {"missing event", "4\n", "line 1: an event is missing after the tick"},
        {"unknown event", "4 jump\n", "line 1: unknown event 'jump'"},
        {"axis out of range", "0 axis X 1.5\n", "line 1: an axis value lies between -1 and 1"},
        {"axis name", "0 axis Z 0.5\n", "line 1: expected: TICK axis X|Y VALUE"},
        {"mouse without y", "0 mouse 3\n", "line 1: expected: TICK mouse X Y"},
        {"mouse not numbers", "0 mouse a b\n", "line 1: positions are numbers"},
        {"click with extra", "0 click now\n", "line 1: expected: TICK click"},
        {"too many fields", "0 key Z down now\n", "line 1: expected: TICK key NAME down|up"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto r = script::Parse(c.Text);
        EXPECT_EQ(r.Error, c.Error);
        // A failed parse hands back no events, not even those from good lines before the bad one,
        // so half a script can't be played.
        if (!r.Ok()) {
            EXPECT_TRUE(r.Events.empty());
        }
    }
}

TEST(Script, EventsAreOrderedByTick) {
    // Tick 9 comes first in the text but must end up last. The two events of tick 2 must keep
    // their order, or the tap would become a release followed by a key left down.
    auto r = script::Parse("9 click\n2 key Z down\n2 key Z up\n");
    ASSERT_TRUE(r.Ok());
    ASSERT_EQ(r.Events.size(), 3u);
    EXPECT_EQ(r.Events[0].Tick, 2);
    EXPECT_EQ(r.Events[0].What, script::Event::KeyDown);
    EXPECT_EQ(r.Events[1].What, script::Event::KeyUp);  // file order within a tick
    EXPECT_EQ(r.Events[2].Tick, 9);
}

TEST(Script, PlayerFollowsTheShellsPressRules) {
    auto r = script::Parse(
        "1 key 5 down\n1 key 5 up\n"  // a tap inside one tick still counts as a press
        "3 key Z down\n"               // held for several ticks: one press
        "4 key Z down\n"               // a repeated down while held: still one press
        "6 key Z up\n"
        "4 mouse 100 50\n4 click\n4 touch 7 8\n"
        "5 pad A down\n5 axis Y 0.9\n");
    ASSERT_TRUE(r.Ok());
    script::Player p(std::move(r.Events));
    auto in = p.At(0);
    EXPECT_EQ(in.NumPads, 1u);  // the script uses a pad, so one is connected from the start
    EXPECT_FALSE(in.pressed(Key::Num5));
    in = p.At(1);
    // Both events fall in tick 1, so the press is reported although the key is already up once the
    // tick's events are applied.
    EXPECT_TRUE(in.pressed(Key::Num5));
    EXPECT_FALSE(in.held(Key::Num5));
    in = p.At(2);
    EXPECT_FALSE(in.pressed(Key::Num5));
    in = p.At(3);
    EXPECT_TRUE(in.pressed(Key::Z));
    EXPECT_TRUE(in.held(Key::Z));
    in = p.At(4);
    EXPECT_FALSE(in.pressed(Key::Z));
    EXPECT_TRUE(in.held(Key::Z));
    EXPECT_TRUE(in.Click);
    EXPECT_EQ(in.Mouse.X, 100);
    ASSERT_EQ(in.NumTouches, 1u);
    EXPECT_EQ(in.Touches[0].Y, 8);
    in = p.At(5);
    // Clicks and touches last for their own tick only, unlike held keys and the pointer.
    EXPECT_FALSE(in.Click);
    EXPECT_EQ(in.NumTouches, 0u);
    EXPECT_EQ(in.Mouse.X, 100);  // the pointer stays where it was
    EXPECT_TRUE(in.Pads[0].held(Pad::A));
    // Exact equality needs the value kept as a double; 0.9 stored as a float would compare
    // unequal.
    EXPECT_EQ(in.Pads[0].Y, 0.9);
    in = p.At(6);
    EXPECT_FALSE(in.held(Key::Z));
}

TEST(Script, NoPadWithoutPadLines) {
    auto r = script::Parse("0 key Z down\n");
    script::Player p(std::move(r.Events));
    EXPECT_EQ(p.At(0).NumPads, 0u);
}

}  // namespace
