#include "cabinet/pad.h"

#include <gtest/gtest.h>

#include <vector>

#include "cabinet/bindings.h"
#include "cabinet/controls.h"
#include "cabinet/player.h"

namespace {

using cabinet::Gamepad;
using cabinet::Pad;
using cabinet::PadState;
using cabinet::PadTracker;

Gamepad with(std::initializer_list<Pad> held, double x = 0, double y = 0) {
    Gamepad g;
    for (Pad p : held) g.Buttons[static_cast<std::size_t>(p)] = true;
    g.X = x;
    g.Y = y;
    return g;
}

const cabinet::Bindings defaults;

PadState pollOne(PadTracker& t, const Gamepad& g, const cabinet::Bindings& b = defaults) {
    return t.poll(std::span<const Gamepad>(&g, 1), b);
}

bool on(const PadState& s, Pad b) { return (s.Buttons >> static_cast<unsigned>(b) & 1) != 0; }

TEST(Pad, StickThresholdsAreStrict) {
    struct Case {
        const char* Name;
        double X, Y;
        bool Left, Right, Up, Down;
    };
    constexpr Case cases[] = {
        {"rest", 0, 0, false, false, false, false},
        {"exactly left half", -0.5, 0, false, false, false, false},
        {"just past left half", -0.51, 0, true, false, false, false},
        {"exactly right half", 0.5, 0, false, false, false, false},
        {"right", 0.51, 0, false, true, false, false},
        {"up", 0, -0.6, false, false, true, false},
        {"down", 0, 0.6, false, false, false, true},
        {"exactly down half", 0, 0.5, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        PadTracker t;
        auto s = pollOne(t, with({}, c.X, c.Y));
        EXPECT_EQ(on(s, Pad::Left), c.Left);
        EXPECT_EQ(on(s, Pad::Right), c.Right);
        EXPECT_EQ(on(s, Pad::Up), c.Up);
        EXPECT_EQ(on(s, Pad::Down), c.Down);
        EXPECT_EQ(s.GoLeft, c.Left);
        EXPECT_EQ(s.GoRight, c.Right);
        EXPECT_EQ(s.Shield, c.Down);
        EXPECT_TRUE(t.connected);
    }
}

TEST(Pad, LevelsCombineOverPads) {
    PadTracker t;
    std::vector<Gamepad> pads = {with({Pad::A}), with({Pad::Right, Pad::Y})};
    auto s = t.poll(pads, defaults);
    EXPECT_TRUE(s.Fire);
    EXPECT_TRUE(on(s, Pad::A));
    EXPECT_TRUE(on(s, Pad::Right));
    EXPECT_TRUE(s.Start2);
    EXPECT_FALSE(s.Shield);

    auto none = t.poll({}, defaults);
    EXPECT_FALSE(t.connected);
    EXPECT_FALSE(none.Fire);
}

// Back is held for n polls and released: a coin only for a short tap.
TEST(Pad, BackTapInsertsACoinOnRelease) {
    for (int n : {1, 39, 40, 100}) {
        SCOPED_TRACE(n);
        PadTracker t;
        int coins = 0;
        for (int i = 0; i < n; i++) coins += pollOne(t, with({Pad::Back})).InsertCoin;
        EXPECT_EQ(coins, 0);  // nothing while held
        coins += pollOne(t, with({})).InsertCoin;
        EXPECT_EQ(coins, n < 40 ? 1 : 0);
        EXPECT_EQ(t.coinHeld, 0);
    }
}

TEST(Pad, BackAndStartQuitOnceAndLeaveNoCoinOrStart) {
    PadTracker t;
    int quits = 0;
    for (int i = 1; i <= 120; i++) {
        auto s = pollOne(t, with({Pad::Back, Pad::Start, Pad::X}));
        if (s.Quit) {
            quits++;
            EXPECT_EQ(i, 60);
        }
        EXPECT_FALSE(s.Start1);
        EXPECT_FALSE(s.Start2);  // X does not start a two-player game during the combination
    }
    EXPECT_EQ(quits, 1);
    // Back released first, Start kept: no coin, and no start in the release poll...
    auto rel = pollOne(t, with({Pad::Start}));
    EXPECT_FALSE(rel.InsertCoin);
    EXPECT_FALSE(rel.Start1);
    EXPECT_FALSE(rel.Quit);
    // ...but from the next one.
    EXPECT_TRUE(pollOne(t, with({Pad::Start})).Start1);
}

TEST(Pad, EdgesFireOncePerPush) {
    struct Case {
        const char* Name;
        Pad Button;
        bool PadState::*Flag;
    };
    const Case cases[] = {
        {"right shoulder", Pad::RB, &PadState::ToggleView},
        {"left shoulder", Pad::LB, &PadState::TogglePlus},
        {"left stick", Pad::LS, &PadState::OpenDips},
        {"right stick", Pad::RS, &PadState::ResetMachine},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        PadTracker t;
        EXPECT_TRUE(pollOne(t, with({c.Button})).*c.Flag);
        EXPECT_FALSE(pollOne(t, with({c.Button})).*c.Flag);
        EXPECT_FALSE(pollOne(t, with({})).*c.Flag);
        EXPECT_TRUE(pollOne(t, with({c.Button})).*c.Flag);
    }
}

TEST(Pad, StartAloneStartsOnePlayer) {
    PadTracker t;
    EXPECT_TRUE(pollOne(t, with({Pad::Start})).Start1);
    EXPECT_FALSE(pollOne(t, with({Pad::Start, Pad::Back})).Start1);
}

// A pad that disappears stops contributing; its buttons read as released.
TEST(Pad, UnpluggedPadReleasesItsButtons) {
    PadTracker t;
    pollOne(t, with({Pad::Back}));
    auto s = t.poll({}, defaults);
    EXPECT_TRUE(s.InsertCoin);
    EXPECT_FALSE(t.connected);
}

}  // namespace

namespace {

TEST(Pad, ATapBetweenPollsActsAsAOnePollHold) {
    // Pressed without being held any more when the tick reads the pad.
    struct Case {
        const char* Name;
        Pad Button;
        bool PadState::*Field;
    };
    const Case cases[] = {
        {"fire", Pad::A, &PadState::Fire},           {"shield", Pad::B, &PadState::Shield},
        {"start", Pad::Start, &PadState::Start1},    {"two players", Pad::X, &PadState::Start2},
        {"left", Pad::Left, &PadState::GoLeft},      {"right", Pad::Right, &PadState::GoRight},
        {"view", Pad::RB, &PadState::ToggleView},    {"panels", Pad::LB, &PadState::TogglePlus},
        {"switch screen", Pad::LS, &PadState::OpenDips}, {"reset", Pad::RS, &PadState::ResetMachine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        PadTracker t;
        Gamepad g;
        g.Pressed[static_cast<std::size_t>(c.Button)] = true;
        EXPECT_TRUE(pollOne(t, g).*c.Field);
        EXPECT_FALSE(pollOne(t, Gamepad{}).*c.Field) << "one poll only";
    }
    // Back tapped within one poll is a coin at the next poll, as a short hold is.
    PadTracker t;
    Gamepad back;
    back.Pressed[static_cast<std::size_t>(Pad::Back)] = true;
    EXPECT_FALSE(pollOne(t, back).InsertCoin);
    EXPECT_TRUE(pollOne(t, Gamepad{}).InsertCoin);
}

}  // namespace

namespace {

// What the tracker makes of a control's buttons, as the cabinet reads it.
// Controls the tracker does not serve (the keyboard's own, and pause, whose
// button the cabinet reads by the table itself) read false.
bool acts(cabinet::Action a, const PadState& s) {
    using cabinet::Action;
    switch (a) {
    case Action::Coin: return s.InsertCoin;
    case Action::Start1: return s.Start1;
    case Action::Start2: return s.Start2;
    case Action::Left: return s.GoLeft;
    case Action::Right: return s.GoRight;
    case Action::Fire: return s.Fire;
    case Action::Shield: return s.Shield;
    case Action::Quit: return s.Quit;
    case Action::Reset: return s.ResetMachine;
    case Action::Dips: return s.OpenDips;
    case Action::View: return s.ToggleView;
    case Action::Panels: return s.TogglePlus;
    case Action::DipPrevious: return on(s, Pad::Left) || on(s, Pad::Up);
    case Action::DipNext: return on(s, Pad::Right) || on(s, Pad::Down);
    case Action::DipChange: return on(s, Pad::A);
    case Action::CloseDips: return s.OpenDips || on(s, Pad::B);
    default: return false;
    }
}

// The help screen, the manuals and the front end's button list tell the
// table's buttons; the tracker must answer to those and no others.
TEST(Pad, EachButtonDoesWhatTheControlsTableSays) {
    for (const cabinet::Control& c : cabinet::Controls) {
        SCOPED_TRACE(c.Name);
        // The pause and the controls screen's buttons are read without the
        // tracker.
        if (c.Pads == 0 || c.ReadBy != cabinet::PadBy::Tracker) continue;
        if (c.Chord) {
            // Held together long enough; each alone never.
            std::vector<Pad> all;
            for (std::size_t b = 0; b < cabinet::PadButtons; b++)
                if ((c.Pads >> b & 1) != 0) all.push_back(static_cast<Pad>(b));
            PadTracker t;
            bool done = false;
            for (std::int64_t i = 0; i < cabinet::quitHoldPolls; i++) {
                Gamepad g;
                for (Pad p : all) g.Buttons[static_cast<std::size_t>(p)] = true;
                done = done || acts(c.Id, pollOne(t, g));
            }
            EXPECT_TRUE(done);
            for (Pad p : all) {
                PadTracker alone;
                bool any = false;
                for (std::int64_t i = 0; i < cabinet::quitHoldPolls; i++) any = any || acts(c.Id, pollOne(alone, with({p})));
                EXPECT_FALSE(any) << cabinet::PadNames[static_cast<std::size_t>(p)].Name << " alone";
            }
            continue;
        }
        for (std::size_t b = 0; b < cabinet::PadButtons; b++) {
            SCOPED_TRACE(cabinet::PadNames[b].Words);
            // A short push and its release: a coin counts on the release.
            PadTracker t;
            const bool down = acts(c.Id, pollOne(t, with({static_cast<Pad>(b)})));
            const bool up = acts(c.Id, pollOne(t, with({})));
            EXPECT_EQ(down || up, (c.Pads >> b & 1) != 0);
        }
    }
}

}  // namespace

namespace {

// Each control's buttons have one reader, the one the table's column names:
// the tracker's commands, the bindings' pushes, or the pause's own edge.
// A control read twice would act twice on one push; read by none, never.
TEST(Pad, EachControlsButtonsHaveTheReaderTheTableNames) {
    using cabinet::PadBy;
    for (const cabinet::Control& c : cabinet::Controls) {
        if (c.Pads == 0) continue;
        SCOPED_TRACE(c.Name);
        cabinet::Input in;
        in.NumPads = 1;
        for (std::size_t b = 0; b < cabinet::PadButtons; b++) in.Pads[0].Buttons[b] = (c.Pads >> b & 1) != 0;
        cabinet::Bindings binds;
        binds.NoteEdges(in);
        cabinet::Player player;
        const bool pushes = binds.Pressed(in, c.Id), own = player.GuidePushed(in, binds);
        // The tracker: held as long as a combination needs, then let go (a
        // coin counts on the release).
        PadTracker t;
        bool tracker = false;
        for (std::int64_t i = 0; i < (c.Chord ? cabinet::quitHoldPolls : 1); i++)
            tracker = tracker || acts(c.Id, pollOne(t, in.Pads[0]));
        tracker = tracker || acts(c.Id, pollOne(t, Gamepad{}));
        EXPECT_EQ(tracker, c.ReadBy == PadBy::Tracker);
        EXPECT_EQ(pushes, c.ReadBy == PadBy::Pushes);
        EXPECT_EQ(own, c.ReadBy == PadBy::Player);
    }
}

}  // namespace
