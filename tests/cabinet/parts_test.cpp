// The cabinet's parts on their own, without a cabinet around them: the
// pointer, the player's toggles, the overlay's toasts, and the DIP screen
// driven by keys, pad edges and the pointer.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cabinet/bindings.h"
#include "cabinet/dipinput.h"
#include "cabinet/overlay.h"
#include "cabinet/player.h"
#include "cabinet/pointer.h"
#include "video/image.h"

namespace {

using cabinet::Input;
using cabinet::Key;

// Only the position and the click are set; keys, pads and all else keep their defaults, so a tick
// given this input carries nothing but the pointer.
Input mouseAt(double x, double y, bool click = false) {
    Input in;
    in.Mouse = {x, y};
    in.Click = click;
    return in;
}

// One pointer lives through all the steps, so each row starts from the state the row before it
// left, and the order of the rows is part of the test.
TEST(Pointer, RestsAfterItsTicksAndWakesOnMovesClicksAndTheDipScreen) {
    struct step {
        const char* Name;
        Input In;
        bool KeepShown;
        std::int64_t Ticks;  // how often
        bool Shown;          // the cursor after the last of them
        // Separate from Shown: after exactly idleTicks still ticks the pointer already rests while
        // the cursor is still up, and it takes one tick more to hide it.
        bool Resting;
    };
    // The last row's tick count is chosen with care. Going from (10, 10) to (10.4, 10.9) stays in
    // the same whole pixel, so all idleTicks + 1 ticks count as still and the cursor hides. Were
    // the first of them taken for a move, only idleTicks still ticks would follow and the cursor
    // would still be up, as in the second row.
    const step steps[] = {
        {"a move", mouseAt(10, 10), false, 1, true, false},
        {"still for the idle time", mouseAt(10, 10), false, cabinet::idleTicks, true, true},
        {"one tick more hides it", mouseAt(10, 10), false, 1, false, true},
        {"a click wakes it", mouseAt(10, 10, true), false, 1, true, false},
        {"still again", mouseAt(10, 10), false, cabinet::idleTicks + 5, false, true},
        {"the DIP screen keeps it", mouseAt(10, 10), true, 3, true, false},
        {"a move of a fraction is no move", mouseAt(10.4, 10.9), false, cabinet::idleTicks + 1, false, true},
    };
    cabinet::Pointer p;
    for (const step& s : steps) {
        SCOPED_TRACE(s.Name);
        bool shown = false;
        for (std::int64_t i = 0; i < s.Ticks; i++) shown = p.Track(s.In, s.KeepShown);
        EXPECT_EQ(shown, s.Shown);
        EXPECT_EQ(p.Resting(), s.Resting);
    }
}

TEST(Pointer, MapsTheScreenToTheLastDrawsCanvas) {
    cabinet::Pointer p;
    EXPECT_EQ(p.Canvas(100, 100), (std::pair<std::int64_t, std::int64_t>{-1, -1})) << "before any draw";
    const video::Image canvas = video::NewImage(208, 256);
    // 720 / 256 allows a whole factor of 2, so the picture is 416 x 512; the borders are (1278 -
    // 416) / 2 = 431 and (720 - 512) / 2 = 104.
    p.Placed(cabinet::Fit(canvas, 1278, 720));  // by 2, at (431, 104)
    EXPECT_EQ(p.Canvas(431, 104), (std::pair<std::int64_t, std::int64_t>{0, 0}));
    // At factor 2 a canvas pixel covers two screen pixels each way: an offset of 1 still falls on
    // pixel 0, and an offset of 2 is the first on pixel 1.
    EXPECT_EQ(p.Canvas(432, 105), (std::pair<std::int64_t, std::int64_t>{0, 0}));
    EXPECT_EQ(p.Canvas(433, 106), (std::pair<std::int64_t, std::int64_t>{1, 1}));
    // The picture's last screen pixel: 415 / 2 = 207 and 511 / 2 = 255, the canvas's far corner.
    EXPECT_EQ(p.Canvas(431 + 415, 104 + 511), (std::pair<std::int64_t, std::int64_t>{207, 255}));
}

TEST(Player, TogglesSayWhatTheyDid) {
    cabinet::Player p;
    EXPECT_EQ(p.NextSlot(), "SLOT 2");
    // On from slot 2 to 3 and 4, so that the next call has to wrap to 1.
    for (int i = 0; i < 2; i++) (void)p.NextSlot();
    EXPECT_EQ(p.NextSlot(), "SLOT 1") << "round after the last";
    EXPECT_EQ(p.StepVolume(+cabinet::volumeStep), "VOLUME 100%") << "never above 100";
    // Twelve steps of 10 are more than the whole range from 100, so the last ones push against the
    // floor.
    for (int i = 0; i < 12; i++) (void)p.StepVolume(-cabinet::volumeStep);
    EXPECT_EQ(p.Volume, 0) << "never below 0";
    EXPECT_EQ(p.Gain(), 0.0f);
    EXPECT_EQ(p.StepVolume(+cabinet::volumeStep), "VOLUME 10%");
    EXPECT_EQ(p.ToggleMute(), "SOUND OFF");
    EXPECT_EQ(p.Gain(), 0.0f);
    // Muting silences the gain but keeps the volume: the step counts on from the 10 set before the
    // mute, not from 0.
    EXPECT_EQ(p.StepVolume(+cabinet::volumeStep), "VOLUME 20%") << "a step unmutes";
    EXPECT_FALSE(p.Muted);
    EXPECT_EQ(p.ToggleMute(), "SOUND OFF");
    EXPECT_EQ(p.ToggleMute(), "VOLUME 20%");
    EXPECT_FLOAT_EQ(p.Gain(), 0.2f);
}

TEST(Player, TheGuideButtonActsOnItsEdge) {
    cabinet::Player p;
    const cabinet::Bindings b;
    Input in;
    in.NumPads = 2;
    const auto guide = static_cast<std::size_t>(cabinet::Pad::Guide);
    // Buttons holds what is down now, Pressed what went down since the last tick. The second pad
    // is used here and the first one below, so the guide has to work from either.
    in.Pads[1].Buttons[guide] = true;
    // GuidePushed keeps the last held state in the player, so the result depends on the calls
    // before it: push, hold and release give true, false, false.
    EXPECT_TRUE(p.GuidePushed(in, b));
    EXPECT_FALSE(p.GuidePushed(in, b)) << "held";
    in.Pads[1].Buttons[guide] = false;
    EXPECT_FALSE(p.GuidePushed(in, b));
    in.Pads[0].Pressed[guide] = true;  // tapped between two ticks
    EXPECT_TRUE(p.GuidePushed(in, b));
}

TEST(Overlay, AToastGoesAfterItsTicksAndAnEmptyOneAtOnce) {
    cabinet::Overlay o;
    EXPECT_EQ(o.Toast(), "");
    // A toast of 3 ticks is still there after two calls of Tick and gone after the third.
    o.Say("HELLO", 3);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(o.Toast(), "HELLO");
        o.Tick();
    }
    EXPECT_EQ(o.Toast(), "HELLO");
    o.Tick();
    EXPECT_EQ(o.Toast(), "");
    o.Say("AGAIN");
    o.Say("");
    EXPECT_EQ(o.Toast(), "");

    // Drawn over a canvas only while shown, with or without a banner.
    video::Image img = video::NewImage(208, 256);
    // Cover's result tells whether there was something to draw; here both the toast and the banner
    // are empty.
    EXPECT_FALSE(o.Cover(img, ""));
    EXPECT_TRUE(o.Cover(img, "PAUSED"));
    o.Say("X");
    EXPECT_TRUE(o.Cover(img, ""));
}

// Queued messages wait their turn, each for its own time; one said at once
// goes over them and they follow it; past the line's length the latest is
// dropped.
TEST(Overlay, QueuedToastsFollowEachOther) {
    cabinet::Overlay o;
    o.Queue("FIRST", 2);
    o.Queue("SECOND", 3);
    o.Queue("", 5);  // nothing to say: no turn
    // What each tick shows: FIRST is up before any Tick, since nothing was showing when it was
    // queued, and SECOND gets its full 3 ticks only from the moment it appears.
    const char* seen[] = {"FIRST", "FIRST", "SECOND", "SECOND", "SECOND", ""};
    for (const char* want : seen) {
        EXPECT_EQ(o.Toast(), want);
        o.Tick();
    }

    o.Queue("A", 1);
    o.Queue("B", 1);
    // A is already showing and B waits. NOW takes A's place, and A does not come back: B is next.
    o.Say("NOW", 1);
    EXPECT_EQ(o.Toast(), "NOW");
    o.Tick();
    EXPECT_EQ(o.Toast(), "B");

    cabinet::Overlay full;
    full.Queue("SHOWN", 1);
    // SHOWN goes straight to the screen and takes no place in the line. The loop then offers
    // queueLength + 1 messages, one more than fit.
    for (std::size_t i = 0; i <= cabinet::Overlay::queueLength; i++) full.Queue(std::string(1, static_cast<char>('0' + i)), 1);
    std::string order;
    // Runs past the end of the line, so a message wrongly kept would turn up in the order; an
    // empty toast adds nothing to it.
    for (std::size_t i = 0; i < cabinet::Overlay::queueLength + 2; i++) {
        full.Tick();
        order += full.Toast();
    }
    EXPECT_EQ(order, "0123") << "the latest beyond the line is dropped";
}

// A PadState holds its buttons as a mask, one bit per button at the enumerator's value, unlike the
// array in an Input's pads.
constexpr std::uint32_t padBit(cabinet::Pad b) { return std::uint32_t{1} << static_cast<unsigned>(b); }

// A DIP screen of the machine's switches over one bank byte.
struct dipRig {
    std::uint8_t Bank = 0x60;
    // Both callbacks hold this rig's address, so a rig must stay where it was made: a copy's
    // screen would go on reading and writing the first one's Bank.
    dipui::Screen S = dipui::New(
        dipui::MachineSpec(), [this](std::int64_t) { return Bank; }, [this](std::int64_t, std::uint8_t v) { Bank = v; });
};

TEST(DipInput, KeysStepAndPadsActOnTheirEdges) {
    dipRig r;
    cabinet::DipInput d;
    cabinet::Pointer p;
    const cabinet::Bindings binds;
    cabinet::PadState held;
    held.Buttons = padBit(cabinet::Pad::Right);  // a direction already held when the screen opens
    held.OpenDips = true;
    // Open takes the pad's state as the one to compare the next tick with, which is why the held
    // Right is no fresh push below.
    d.Open(r.S, held);
    EXPECT_TRUE(r.S.Open);
    EXPECT_EQ(r.S.Focus, 0) << "opened from the pad: the first switch";
    held.OpenDips = false;
    d.Handle(Input{}, held, binds, p, r.S);
    EXPECT_EQ(r.S.Focus, 0) << "held since before: no step";
    // A tick with nothing held lets go of Right; without it the next Handle would see no edge.
    d.Handle(Input{}, cabinet::PadState{}, binds, p, r.S);
    d.Handle(Input{}, held, binds, p, r.S);
    EXPECT_EQ(r.S.Focus, 1) << "a fresh push steps";

    Input key;
    key.Pressed[static_cast<std::size_t>(Key::Left)] = true;
    d.Handle(key, cabinet::PadState{}, binds, p, r.S);
    EXPECT_EQ(r.S.Focus, 0);
    key = {};
    key.Pressed[static_cast<std::size_t>(Key::Enter)] = true;
    d.Handle(key, cabinet::PadState{}, binds, p, r.S);
    // The focus is back on the first switch, which is bit 0 of the bank: 0x60 becomes 0x61.
    EXPECT_EQ(r.Bank, 0x61) << "switch 1 flipped";
    cabinet::PadState cancel;
    cancel.Buttons = padBit(cabinet::Pad::B);
    d.Handle(Input{}, cancel, binds, p, r.S);
    EXPECT_FALSE(r.S.Open) << "B closes";
}

// The DIP screen reads its pad buttons through the player's bindings: a
// control given other buttons takes the screen's reading with it, and a
// game control moved off a button leaves the screen's use of it alone.
TEST(DipInput, TheScreenFollowsItsControlsButtons) {
    using cabinet::Action;
    using cabinet::Pad;
    enum class Does : std::uint8_t { Nothing, Previous, Next, Change, Close };
    struct Case {
        const char* Name;
        Action Rebound;  // given the button To alone
        Pad To;
        Pad Push;
        Does Want;
    };
    constexpr Case cases[] = {
        {"change, as the table has it", Action::Fire, Pad::A, Pad::A, Does::Change},
        {"change moved to X", Action::DipChange, Pad::X, Pad::X, Does::Change},
        {"A after change moved", Action::DipChange, Pad::X, Pad::A, Does::Nothing},
        {"fire moved off A", Action::Fire, Pad::X, Pad::A, Does::Change},
        {"close moved to Y", Action::CloseDips, Pad::Y, Pad::Y, Does::Close},
        {"B after close moved", Action::CloseDips, Pad::Y, Pad::B, Does::Nothing},
        {"previous moved to LB", Action::DipPrevious, Pad::LB, Pad::LB, Does::Previous},
        {"up after previous moved", Action::DipPrevious, Pad::LB, Pad::Up, Does::Nothing},
        {"next moved to RB", Action::DipNext, Pad::RB, Pad::RB, Does::Next},
        {"down after next moved", Action::DipNext, Pad::RB, Pad::Down, Does::Nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        cabinet::Bindings binds;
        // Controls the player may rebind go through BindPad; the others are set directly, on a
        // copy of their binding with only the pad buttons replaced.
        if (cabinet::PadsRebindable(c.Rebound)) {
            const cabinet::BindResult bound = binds.BindPad(c.Rebound, c.To);
            ASSERT_TRUE(bound == cabinet::BindResult::Bound || bound == cabinet::BindResult::Same);
        } else {
            cabinet::Binding b = binds.Of(c.Rebound);
            b.Pads = padBit(c.To);
            binds.Set(c.Rebound, b);  // as a settings file may have it
        }
        dipRig r;
        cabinet::DipInput d;
        // Never placed, so it maps to no canvas pixel and cannot move the focus.
        const cabinet::Pointer p;
        d.Open(r.S, cabinet::PadState{});
        // The second switch, so that a step either way shows: 0 is previous, 2 is next, and 1
        // means no step.
        r.S.Focus = 1;
        cabinet::PadState push;
        push.Buttons = padBit(c.Push);
        d.Handle(Input{}, push, binds, p, r.S);
        // What the push did is read from its effects on the screen and the bank, not from the
        // bindings.
        const Does did = !r.S.Open           ? Does::Close
                         : r.Bank != 0x60    ? Does::Change
                         : r.S.Focus == 0    ? Does::Previous
                         : r.S.Focus == 2    ? Does::Next
                                             : Does::Nothing;
        EXPECT_EQ(did, c.Want);
    }
}

TEST(DipInput, TheFocusFollowsOnlyAMovingPointer) {
    dipRig r;
    cabinet::DipInput d;
    cabinet::Pointer p;
    const cabinet::Bindings binds;
    const video::Image canvas = video::NewImage(384, 216);
    // Factor 1 and no borders, so the switch's box on the canvas can be used as a screen position.
    p.Placed(cabinet::Fit(canvas, 384, 216));  // one to one
    d.Open(r.S, cabinet::PadState{});
    EXPECT_EQ(r.S.Focus, -1) << "opened by key: nothing in focus";
    const dipui::Hit sw2 = r.S.Hits()[1];
    const Input over = mouseAt(static_cast<double>(sw2.Box.X + 2), static_cast<double>(sw2.Box.Y + 2));
    d.Handle(over, cabinet::PadState{}, binds, p, r.S);
    EXPECT_EQ(r.S.Focus, 1);
    Input step;
    // The same position as the tick before, so the pointer counts as still and the key alone
    // decides the focus.
    step.Mouse = over.Mouse;
    step.Pressed[static_cast<std::size_t>(Key::Right)] = true;
    d.Handle(step, cabinet::PadState{}, binds, p, r.S);
    EXPECT_EQ(r.S.Focus, 2) << "the key moves it";
    d.Handle(over, cabinet::PadState{}, binds, p, r.S);
    EXPECT_EQ(r.S.Focus, 2) << "a resting pointer does not take it back";
}

}  // namespace
