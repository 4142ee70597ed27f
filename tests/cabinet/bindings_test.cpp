// The player's own keys and buttons: binding them (a key in use moves), the
// controls screen from the keyboard and the gamepad, settings.json with
// bindings and with damaged or foreign ones, and a recording made with
// them.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cabinet/bindings.h"
#include "cabinet/cabinet.h"
#include "cabinet/controls.h"
#include "cabinet/controlscreen.h"
#include "cabinet/headless.h"
#include "cabinet/on_test_set.h"
#include "cabinet/romset.h"
#include "script/script.h"
#include "script/session.h"
#include "cabinet/settings.h"
#include "files/files.h"
#include "support/temp_dir.h"

namespace {

using cabinet::Action;
using cabinet::BindResult;
using cabinet::Bindings;
using cabinet::Input;
using cabinet::Key;
using cabinet::Pad;
using cabinet::Status;

Key named(const char* n) { return *cabinet::KeyNamed(n); }
std::uint32_t bit(Pad p) { return std::uint32_t{1} << static_cast<unsigned>(p); }

TEST(Bindings, AKeyOrButtonInUseMovesAndNeverDoesTwoThings) {
    struct Case {
        const char* Name;
        Action To;
        const char* Key;  // or nullptr for the button
        Pad Button;
        BindResult Want;
        Action Loser;             // a control that must have lost it (To when none)
        Action Keeper;            // a control on another screen that keeps it (To when none)
    };
    const Case cases[] = {
        {"a free key", Action::Fire, "K", {}, BindResult::Bound, Action::Fire, Action::Fire},
        {"the key of another game control", Action::Fire, "Left", {}, BindResult::Bound, Action::Left,
         Action::DipPrevious},
        {"a key of a convenience", Action::Shield, "M", {}, BindResult::Bound, Action::Mute, Action::Shield},
        {"a screen's key is not the game's", Action::Fire, "Enter", {}, BindResult::Bound, Action::Fire,
         Action::DipChange},
        {"the key that opens the controls stays", Action::Fire, "F10", {}, BindResult::Taken, Action::Fire,
         Action::Controls},
        {"the screens' own keys do not change", Action::DipChange, "K", {}, BindResult::Fixed, Action::DipChange,
         Action::DipChange},
        {"the controls screen's key does not change", Action::Controls, "K", {}, BindResult::Fixed, Action::Controls,
         Action::Controls},
        {"the DIP screen's next is the screen's own", Action::DipNext, "K", {}, BindResult::Fixed, Action::DipNext,
         Action::DipNext},
        {"the controls screen's down is its own", Action::ControlsNext, "K", {}, BindResult::Fixed,
         Action::ControlsNext, Action::ControlsNext},
        {"the same key again", Action::Coin, "5", {}, BindResult::Same, Action::Coin, Action::Coin},
        {"a button of another game control", Action::Fire, nullptr, Pad::X, BindResult::Bound, Action::Start2,
         Action::Fire},
        {"a button of the view", Action::Fire, nullptr, Pad::RB, BindResult::Bound, Action::View, Action::Fire},
        {"quit's buttons are the coin's and the start's", Action::Quit, nullptr, Pad::A, BindResult::Fixed,
         Action::Quit, Action::Quit},
        {"the trigger that opens the controls stays", Action::Fire, nullptr, Pad::LT, BindResult::Taken, Action::Fire,
         Action::Controls},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Bindings b;
        const Bindings before = b;
        const BindResult r = c.Key ? b.BindKey(c.To, named(c.Key)) : b.BindPad(c.To, c.Button);
        EXPECT_EQ(r, c.Want);
        EXPECT_EQ(b.Clashes(), "") << "two controls on one screen share a key or a button";
        if (r != BindResult::Bound) {
            EXPECT_TRUE(b == before) << "nothing changed";
            continue;
        }
        if (c.Key) {
            EXPECT_EQ(b.Of(c.To).Keys, (std::array<Key, 3>{named(c.Key), Key::None, Key::None}));
            EXPECT_EQ(b.Of(c.To).Pads, before.Of(c.To).Pads) << "the buttons stay";
        } else {
            EXPECT_EQ(b.Of(c.To).Pads, bit(c.Button));
            EXPECT_EQ(b.Of(c.To).Keys, before.Of(c.To).Keys) << "the keys stay";
        }
        if (c.Loser != c.To) {
            if (c.Key) {
                for (Key k : b.Of(c.Loser).Keys) EXPECT_NE(k, named(c.Key));
            } else {
                EXPECT_EQ(b.Of(c.Loser).Pads & bit(c.Button), 0U);
            }
        }
        if (c.Keeper != c.To) {
            EXPECT_TRUE(b.Of(c.Keeper) == before.Of(c.Keeper));
        }
    }
}

// Binding makes the key or button the control's only one, even when the
// control had it among others.
TEST(Bindings, BindingAKeyOrButtonItAlreadyHasAmongOthersLeavesOnlyThat) {
    Bindings b;
    ASSERT_EQ(b.BindKey(Action::Fire, Key::Z), BindResult::Bound);  // Fire had Z, Space and Left Ctrl
    EXPECT_EQ(b.Of(Action::Fire).Keys, (std::array<Key, 3>{Key::Z, Key::None, Key::None}));
    ASSERT_EQ(b.BindPad(Action::Start2, Pad::Y), BindResult::Bound);  // Start2 had X and Y
    EXPECT_EQ(b.Of(Action::Start2).Pads, bit(Pad::Y));
    EXPECT_EQ(b.BindKey(Action::Fire, Key::Z), BindResult::Same) << "now it is the only one";
    EXPECT_EQ(b.BindPad(Action::Start2, Pad::Y), BindResult::Same);
}

// A button held over several ticks was pushed in the first of them only.
TEST(Bindings, AHeldButtonIsPushedOnceUntilLetGo) {
    Bindings b;
    Input down;
    down.NumPads = 1;
    down.Pads[0].Buttons[static_cast<std::size_t>(Pad::LT)] = true;
    const bool want[] = {true, false, false};
    for (bool w : want) {
        b.NoteEdges(down);
        EXPECT_EQ(b.PadPushed(Action::Controls), w);
        EXPECT_EQ(b.PushedButtons(), w ? bit(Pad::LT) : 0U);
        EXPECT_EQ(b.Pressed(down, Action::Controls), w);
        EXPECT_TRUE(b.Held(down, Action::Controls));
    }
    b.NoteEdges(Input{});
    EXPECT_FALSE(b.PadPushed(Action::Controls));
    b.NoteEdges(down);
    EXPECT_TRUE(b.PadPushed(Action::Controls)) << "pushed again after the release";
}

TEST(Bindings, TheWordsFollowTheBindings) {
    Bindings b;
    EXPECT_EQ(cabinet::KeysWords(b, Action::Fire).View(), "Z, Space or Left Ctrl");
    // Alone, each side of a joined row says its own buttons; the row's
    // words ("D-pad or left stick") are the help screen's.
    EXPECT_EQ(cabinet::PadsWords(b, Action::Left).View(), "d-pad left");
    EXPECT_EQ(cabinet::PadsWords(b, Action::Right).View(), "d-pad right");
    EXPECT_EQ(cabinet::PadsWords(b, Action::DipPrevious).View(), "d-pad up or d-pad left");
    EXPECT_EQ(cabinet::PadsWords(b, Action::Coin).View(), "Back (tap)");
    EXPECT_EQ(cabinet::PadsWords(b, Action::Quit).View(), "hold Back + Start");
    (void)b.BindKey(Action::Fire, named("LeftCtrl"));
    (void)b.BindPad(Action::Coin, Pad::Y);
    EXPECT_EQ(cabinet::KeysWords(b, Action::Fire).View(), "Left Ctrl");
    EXPECT_EQ(cabinet::PadsWords(b, Action::Coin).View(), "Y");
    EXPECT_EQ(cabinet::PadsWords(b, Action::Start2).View(), "X");
    EXPECT_EQ(cabinet::PadsWords(b, Action::Quit).View(), "hold Y + Start");
    (void)b.BindKey(Action::Mute, named("1"));
    EXPECT_EQ(cabinet::KeysWords(b, Action::Start1).View(), "-");
}

// settings.json with bindings: written and read back the same; an older
// file without them; damaged and foreign ones keep the defaults where they
// cannot be taken, say why, and count as damaged (the file is kept aside).
class BindingSettings : public testfs::TempDirTest {};

TEST_F(BindingSettings, RoundTripAndWhatCannotBeTaken) {
    Bindings mine;
    (void)mine.BindKey(Action::Fire, named("K"));
    (void)mine.BindKey(Action::Left, named("A"));
    (void)mine.BindPad(Action::Fire, Pad::RT);
    (void)mine.BindPad(Action::Pause, Pad::Y);  // Start2 keeps X only
    cabinet::Settings s;
    s.Controls = mine;
    const auto path = dir / "settings.json";
    ASSERT_TRUE(cabinet::SaveSettings(path, s).Ok());
    const cabinet::SettingsLoad back = cabinet::ReadSettings(path);
    EXPECT_EQ(back.Loaded.Status, files::LoadStatus::Read);
    EXPECT_TRUE(back.Value == s);
    EXPECT_EQ(back.Problems, "");
    EXPECT_NE(cabinet::EncodeSettings(s).find(R"("Fire": {)"), std::string::npos) << cabinet::EncodeSettings(s);
    EXPECT_EQ(cabinet::EncodeSettings(cabinet::Settings{}).find("Controls"), std::string::npos)
        << "defaults write nothing";

    struct Case {
        const char* Name;
        const char* Text;
        files::LoadStatus Status;
        const char* Problem;       // a part of Problems; "" for none
        Action Check;
        std::vector<const char*> Keys;  // what Check has after the load
    };
    using enum files::LoadStatus;
    const Case cases[] = {
        {"an older file", R"({"View": 1})", Read, "", Action::Fire, {"Z", "Space", "LeftCtrl"}},
        {"keys and buttons", R"({"Controls": {"Fire": {"Keys": ["K", "J"], "Pads": ["RT"]}}})", Read, "",
         Action::Fire, {"K", "J"}},
        {"keys only", R"({"Controls": {"Coin": {"Keys": ["C"]}}})", Read, "", Action::Coin, {"C"}},
        {"no keys at all", R"({"Controls": {"Coin": {"Keys": []}}})", Read, "", Action::Coin, {}},
        {"an unknown key keeps that control's defaults", R"({"Controls": {"Fire": {"Keys": ["K", "Hyperspace"]},
          "Coin": {"Keys": ["C"]}}})", OutOfRange, "Fire: unknown key \"Hyperspace\"", Action::Fire,
         {"Z", "Space", "LeftCtrl"}},
        {"the other controls are still taken", R"({"Controls": {"Fire": {"Keys": ["Hyperspace"]},
          "Coin": {"Keys": ["C"]}}})", OutOfRange, "Hyperspace", Action::Coin, {"C"}},
        {"an unknown button", R"({"Controls": {"Fire": {"Keys": ["K"], "Pads": ["Z9"]}}})", OutOfRange,
         "unknown button \"Z9\"", Action::Fire, {"Z", "Space", "LeftCtrl"}},
        {"a control this version does not have", R"({"Controls": {"Warp": {"Keys": ["K"]}}})", OutOfRange,
         "no control 'Warp'", Action::Fire, {"Z", "Space", "LeftCtrl"}},
        {"a screen's own control", R"({"Controls": {"DipChange": {"Keys": ["K"]}}})", OutOfRange,
         "no control 'DipChange'", Action::DipChange, {"Enter", "Space"}},
        {"quit's buttons", R"({"Controls": {"Quit": {"Keys": ["Q"], "Pads": ["A"]}}})", OutOfRange,
         "Quit: its buttons cannot change", Action::Quit, {"Escape"}},
        {"exactly three keys", R"({"Controls": {"Fire": {"Keys": ["A", "B", "C"]}}})", Read, "", Action::Fire,
         {"A", "B", "C"}},
        {"more than three keys", R"({"Controls": {"Fire": {"Keys": ["A", "B", "C", "D"]}}})", OutOfRange,
         "up to 3", Action::Fire, {"Z", "Space", "LeftCtrl"}},
        {"a key name of another type", R"({"Controls": {"Fire": {"Keys": [7]}}})", OutOfRange, "unknown key 7",
         Action::Fire, {"Z", "Space", "LeftCtrl"}},
        {"a control that is no object", R"({"Controls": {"Fire": "K"}})", WrongType, "Fire: not an object",
         Action::Fire, {"Z", "Space", "LeftCtrl"}},
        {"controls that are no object", R"({"Controls": ["Fire"], "Volume": 30})", WrongType,
         "Controls is not an object", Action::Fire, {"Z", "Space", "LeftCtrl"}},
        {"one key on two controls keeps every default",
         R"({"Controls": {"Fire": {"Keys": ["K"]}, "Shield": {"Keys": ["K"]}, "Coin": {"Keys": ["C"]}}})",
         OutOfRange, "Fire and Shield share K", Action::Coin, {"5"}},
        {"a key left on a default control clashes too", R"({"Controls": {"Fire": {"Keys": ["X"]}}})", OutOfRange,
         "share X", Action::Fire, {"Z", "Space", "LeftCtrl"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(files::WriteFileAtomic(path, c.Text).Ok());
        const cabinet::SettingsLoad r = cabinet::ReadSettings(path);
        EXPECT_EQ(r.Loaded.Status, c.Status);
        if (*c.Problem == '\0') {
            EXPECT_EQ(r.Problems, "");
        } else {
            EXPECT_NE(r.Problems.find(c.Problem), std::string::npos) << r.Problems;
        }
        std::array<Key, 3> want{};
        for (std::size_t i = 0; i < c.Keys.size(); i++) want[i] = named(c.Keys[i]);
        EXPECT_EQ(r.Value.Controls.Of(c.Check).Keys, want);
        EXPECT_EQ(r.Value.Controls.Clashes(), "");
    }
}

// Every control that takes bindings, bound away from its defaults (three
// keys where it can have them, buttons where it may), written and read
// back: the writer never writes what its reader refuses.
TEST_F(BindingSettings, EveryControlRoundTripsWithItsOwnKeysAndButtons) {
    struct Case {
        Action Control;
        std::vector<const char*> Keys;
        std::vector<Pad> Pads;  // empty: the defaults' buttons stay
    };
    const Case cases[] = {
        {Action::Coin, {"C"}, {Pad::Y}},
        {Action::Start1, {"7"}, {Pad::RT}},
        {Action::Start2, {"M"}, {Pad::X}},
        {Action::Left, {"A"}, {Pad::Right}},
        {Action::Right, {"D"}, {Pad::Left}},
        {Action::Fire, {"K", "J", "I"}, {Pad::B}},
        {Action::Shield, {"S", "Slash"}, {Pad::A, Pad::Start}},
        {Action::Quit, {"Q"}, {}},  // its buttons are the coin's and the start's
        {Action::Help, {"G"}, {}},
        {Action::Pause, {"O"}, {Pad::Back}},
        {Action::Step, {"B"}, {}},
        {Action::Rewind, {"R"}, {}},
        {Action::FastForward, {"F"}, {}},
        {Action::SaveState, {"E"}, {}},
        {Action::LoadState, {"W"}, {}},
        {Action::NextSlot, {"U"}, {}},
        {Action::Screenshot, {"T"}, {}},
        {Action::Mute, {"V"}, {}},
        {Action::VolumeDown, {"8"}, {}},
        {Action::VolumeUp, {"9"}, {}},
        {Action::FullScreen, {"0"}, {}},
        {Action::Reset, {"Y"}, {Pad::Guide}},
        {Action::Dips, {"6"}, {Pad::RS}},
        {Action::View, {"H"}, {Pad::LB}},
        {Action::Panels, {"L"}, {Pad::RB}},
        {Action::RunAhead, {"3"}, {}},
        {Action::Scaling, {"4"}, {}},
        {Action::CRT, {"5"}, {}},
    };
    cabinet::Settings s;
    for (const Case& c : cases) {
        cabinet::Binding to = s.Controls.Of(c.Control);
        to.Keys = {};
        for (std::size_t i = 0; i < c.Keys.size(); i++) to.Keys[i] = named(c.Keys[i]);
        if (!c.Pads.empty()) to.Pads = 0;
        for (Pad p : c.Pads) to.Pads |= bit(p);
        s.Controls.Set(c.Control, to);
    }
    ASSERT_EQ(s.Controls.Clashes(), "");
    for (const cabinet::Control& k : cabinet::Controls) {
        SCOPED_TRACE(std::string(k.Name));
        EXPECT_EQ(s.Controls.IsDefault(k.Id), !cabinet::KeysRebindable(k.Id)) << "every control that may is bound";
    }
    const auto path = dir / "settings.json";
    ASSERT_TRUE(cabinet::SaveSettings(path, s).Ok());
    const cabinet::SettingsLoad back = cabinet::ReadSettings(path);
    EXPECT_EQ(back.Loaded.Status, files::LoadStatus::Read) << cabinet::EncodeSettings(s);
    EXPECT_EQ(back.Problems, "");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(cabinet::ControlFor(c.Control).Name));
        EXPECT_TRUE(back.Value.Controls.Of(c.Control) == s.Controls.Of(c.Control));
    }
    EXPECT_TRUE(back.Value == s);
}

Input pushing(Key k) {
    Input in;
    in.Pressed[static_cast<std::size_t>(k)] = in.Held[static_cast<std::size_t>(k)] = true;
    return in;
}

TEST(ControlScreenRows, UpAndDownWrapAround) {
    const auto last = static_cast<std::int64_t>(cabinet::controlRowCount) - 1;
    Bindings b;
    cabinet::ControlScreen s;
    s.Open = true;
    (void)s.Handle(pushing(Key::Up), b);
    EXPECT_EQ(s.Focus, last) << "up from the first row";
    (void)s.Handle(pushing(Key::Down), b);
    EXPECT_EQ(s.Focus, 0) << "down from the last row";
    (void)s.Handle(pushing(Key::Down), b);
    EXPECT_EQ(s.Focus, 1);
    (void)s.Handle(pushing(Key::Up), b);
    EXPECT_EQ(s.Focus, 0);
}

// Restoring the defaults says whether that changed the bindings: the
// cabinet saves the settings on a change only.
TEST(ControlScreenRows, RestoringChangedBindingsIsAChange) {
    cabinet::ControlScreen s;
    s.Open = true;
    s.Focus = static_cast<std::int64_t>(cabinet::controlRowCount) - 1;
    ASSERT_TRUE(cabinet::ControlScreen::IsRestore(s.Focus));
    Bindings b;
    ASSERT_EQ(b.BindKey(Action::Fire, named("K")), BindResult::Bound);
    const cabinet::ControlScreen::Handled h = s.Handle(pushing(Key::Enter), b);
    EXPECT_TRUE(h.Changed);
    EXPECT_EQ(h.Say, "DEFAULT CONTROLS RESTORED");
    EXPECT_TRUE(b == Bindings());
    EXPECT_FALSE(s.Handle(pushing(Key::Enter), b).Changed) << "the defaults again change nothing";
}

// The cabinet around the demo-less test set: the controls screen from the
// keyboard and the gamepad, the game reading the new keys, the file kept.
class ControlsScreen : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(testrom::write(dir.Path() / "set.zip", &why)) << why;
        c = make();
        ASSERT_TRUE(c);
    }
    std::unique_ptr<cabinet::Cabinet> make() { return testrom::Cabinet(dir.Path()); }
    Status key(Key k) {
        Input in;
        in.Pressed[static_cast<std::size_t>(k)] = in.Held[static_cast<std::size_t>(k)] = true;
        return c->Update(in, win);
    }
    // A button pushed for a tick and let go the next.
    void button(Pad p) {
        Input in;
        in.NumPads = 1;
        in.Pads[0].Buttons[static_cast<std::size_t>(p)] = true;
        c->Update(in, win);
        c->Update(Input{}, win);
    }
    // The game's input byte with k held.
    std::uint8_t byteWith(Key k) {
        Input in;
        in.Held[static_cast<std::size_t>(k)] = true;
        c->Update(in, win);
        return c->Machine().In0;
    }
    std::uint8_t byteWith(Pad p) {
        Input in;
        in.NumPads = 1;
        in.Pads[0].Buttons[static_cast<std::size_t>(p)] = true;
        c->Update(in, win);
        return c->Machine().In0;
    }
    // Moves the screen's focus down to the row of a.
    void focusOn(Action a) {
        for (int i = 0; i < 40 && c->Now().ControlsFocus != rowOf(a); i++) key(Key::Down);
        ASSERT_EQ(c->Now().ControlsFocus, rowOf(a));
    }
    static std::int64_t rowOf(Action a) {
        std::int64_t n = 0;
        for (const cabinet::Control& k : cabinet::Controls) {
            if (k.Id == a) return n;
            n += cabinet::KeysRebindable(k.Id);
        }
        return n;  // the restore row
    }
    static constexpr std::uint8_t fire = 0xEF;

    testzip::TempDir dir;
    cabinet::HeadlessWindow win;
    std::unique_ptr<cabinet::Cabinet> c;
};

TEST_F(ControlsScreen, BindsFromTheKeyboardAndKeepsIt) {
    key(named("F10"));
    ASSERT_TRUE(c->Now().Controls);
    const std::uint64_t frames = c->Machine().Frames;
    focusOn(Action::Fire);
    key(Key::Enter);
    EXPECT_TRUE(c->Now().Binding);
    key(named("K"));
    EXPECT_FALSE(c->Now().Binding);
    EXPECT_EQ(c->Now().Toast, "FIRE: K, A");
    EXPECT_EQ(c->Machine().Frames, frames) << "the game waits while the screen is up";

    // Escape while waiting changes nothing; a wait that runs out neither.
    key(Key::Enter);
    key(Key::Escape);
    EXPECT_TRUE(c->Now().Controls);
    EXPECT_EQ(c->Now().Toast, "NOT CHANGED");
    key(Key::Enter);
    for (std::int64_t i = 0; i < cabinet::bindWaitTicks; i++) c->Update(Input{}, win);
    EXPECT_FALSE(c->Now().Binding);
    EXPECT_EQ(c->ControlKeys().Of(Action::Fire).Keys[0], named("K"));

    key(Key::Escape);
    ASSERT_FALSE(c->Now().Controls);
    EXPECT_EQ(byteWith(named("K")), fire);
    EXPECT_EQ(byteWith(Key::Z), 0xFF) << "the old key does nothing now";
    c->Flush();

    // Kept: the next run has it.
    c->Close();
    c = make();
    EXPECT_EQ(byteWith(named("K")), fire);

    // Restore defaults is one row.
    key(named("F10"));
    focusOn(static_cast<Action>(cabinet::ActionCount));  // past the last: the restore row
    key(Key::Enter);
    EXPECT_EQ(c->Now().Toast, "DEFAULT CONTROLS RESTORED");
    EXPECT_TRUE(c->ControlKeys() == Bindings());
    key(Key::Escape);
    EXPECT_EQ(byteWith(Key::Z), fire);

    // The restore is saved as it happens, not only at the end of the run.
    c->Flush();
    EXPECT_TRUE(cabinet::LoadSettings(dir.Path() / "config" / "settings.json").Controls == Bindings());
}

TEST_F(ControlsScreen, BindsFromTheGamepad) {
    button(Pad::LT);
    ASSERT_TRUE(c->Now().Controls);
    for (int i = 0; i < 40 && c->Now().ControlsFocus != rowOf(Action::Fire); i++) button(Pad::Down);
    ASSERT_EQ(c->Now().ControlsFocus, rowOf(Action::Fire));
    button(Pad::A);
    ASSERT_TRUE(c->Now().Binding);
    button(Pad::X);  // two-player start's until now
    EXPECT_EQ(c->ControlKeys().Of(Action::Fire).Pads, bit(Pad::X));
    EXPECT_EQ(c->ControlKeys().Of(Action::Start2).Pads, bit(Pad::Y)) << "moved, not shared";
    button(Pad::B);
    ASSERT_FALSE(c->Now().Controls);
    EXPECT_EQ(byteWith(Pad::X), fire);
    EXPECT_EQ(byteWith(Pad::A), 0xFF);
}

// A key tapped right after Enter, in the same tick, is the one bound; Enter
// itself is not taken for it. A row says what its control does alone, not
// as the help screen says it.
TEST_F(ControlsScreen, AKeyTappedInTheTickOfEnterBinds) {
    key(named("F10"));
    focusOn(Action::Fire);
    Input in;
    for (Key k : {Key::Enter, named("K")}) in.Pressed[static_cast<std::size_t>(k)] = true;
    c->Update(in, win);
    EXPECT_FALSE(c->Now().Binding);
    EXPECT_EQ(c->ControlKeys().Of(Action::Fire).Keys[0], named("K"));
    EXPECT_EQ(c->Now().Toast, "FIRE: K, A");

    key(Key::Enter);  // Enter alone waits, and a later Enter binds Enter
    EXPECT_TRUE(c->Now().Binding);
    key(Key::Enter);
    EXPECT_EQ(c->ControlKeys().Of(Action::Fire).Keys[0], Key::Enter);

    focusOn(Action::Help);
    key(Key::Enter);
    key(named("H"));
    EXPECT_EQ(c->Now().Toast, "HELP SCREEN: H, -");
}

// A recording made with the player's own keys plays back the same in a
// cabinet with the defaults, and leaves that cabinet's keys as they were.
TEST_F(ControlsScreen, ARecordingCarriesTheKeysItWasPlayedWith) {
    const std::filesystem::path rec = dir.Path() / "mine.rec";
    cabinet::Options ro;
    ro.Record = rec.string();
    Bindings mine;
    (void)mine.BindKey(Action::Fire, named("K"));
    (void)mine.BindKey(Action::Left, named("A"));
    c->SetControlKeys(mine);
    script::Session a;
    ASSERT_TRUE(a.Start(*c, ro).Ok());
    for (int t = 0; t < 200; t++) {
        Input in;
        if (t % 30 < 15) in.Held[static_cast<std::size_t>(named("K"))] = true;
        if (t % 50 < 20) in.Held[static_cast<std::size_t>(named("A"))] = true;
        ASSERT_EQ(a.Update(in, win), Status::Continue);
    }
    ASSERT_TRUE(a.Close().Ok());
    const files::ReadResult text = files::ReadFileLimited(rec);
    ASSERT_TRUE(text.Ok());
    EXPECT_NE(text.Text.find("0 bind Fire keys K pads A\n"), std::string::npos) << text.Text;

    // Another folder: the player's own keys are not in its settings.
    testzip::TempDir other;
    std::string why;
    ASSERT_TRUE(testrom::write(other.Path() / "set.zip", &why)) << why;
    auto fresh = testrom::Cabinet(other.Path());
    ASSERT_TRUE(fresh);
    cabinet::Options po;
    po.Play = rec.string();
    script::Session b;
    ASSERT_TRUE(b.Start(*fresh, po).Ok());
    for (int t = 0; t < 200; t++) ASSERT_EQ(b.Update(Input{}, win), Status::Continue);
    EXPECT_TRUE(c->Machine().VRAM == fresh->Machine().VRAM);
    EXPECT_EQ(c->Machine().CPU.Cycles, fresh->Machine().CPU.Cycles);
    // What a recording plays is no choice of the player's: their settings
    // keep their own keys.
    fresh->Close();
    EXPECT_TRUE(cabinet::LoadSettings(other.Path() / "config" / "settings.json").Controls == Bindings());
}

TEST(BindLines, ScriptsSpellBindingsAsTheRecorderWritesThem) {
    Bindings b;
    (void)b.BindKey(Action::Fire, named("K"));
    (void)b.BindPad(Action::Fire, Pad::RT);
    const std::string line = "7 " + cabinet::BindLine(Action::Fire, b.Of(Action::Fire));
    EXPECT_EQ(line, "7 bind Fire keys K pads RT");
    const script::Result r = script::Parse(line + "\n3 bind Coin keys pads\n");
    ASSERT_TRUE(r.Ok()) << r.Error;
    ASSERT_EQ(r.Events.size(), 2U);
    EXPECT_EQ(r.Events[1].Code, static_cast<std::uint8_t>(Action::Fire));
    EXPECT_TRUE(r.Events[1].Bound == b.Of(Action::Fire));
    EXPECT_TRUE(r.Events[0].Bound == cabinet::Binding{});
    for (const char* bad : {"1 bind Warp keys K pads", "1 bind Fire K pads", "1 bind Fire keys K",
                            "1 bind Fire keys Hyperspace pads", "1 bind Fire keys A B C D pads",
                            "1 bind Fire keys pads Z9"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(script::Parse(bad).Ok());
    }
}

}  // namespace
