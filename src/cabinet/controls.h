#pragma once
// Every control of the cabinet in one table, with the names of every key
// and gamepad button. The help screen, the front end's button list, the
// runner's scripts and the recordings are made from it; the cabinet asks
// whether a control was pressed, never which key. A new binding is a line
// here (and the manuals, which a test holds to this table).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "cabinet/platform.h"

namespace cabinet {

// The name of every key, by usage code, as scripts, recordings and the
// player's bindings spell it; empty for codes that are no key. Names are
// capitalised words run together ("LeftCtrl"); the help screen and the
// manuals write them as words ("LEFT CTRL").
inline constexpr std::array<std::string_view, KeyCount> KeyNames{
    /* 0x00 */ "", "", "", "", "A", "B", "C", "D",
    /* 0x08 */ "E", "F", "G", "H", "I", "J", "K", "L",
    /* 0x10 */ "M", "N", "O", "P", "Q", "R", "S", "T",
    /* 0x18 */ "U", "V", "W", "X", "Y", "Z", "1", "2",
    /* 0x20 */ "3", "4", "5", "6", "7", "8", "9", "0",
    /* 0x28 */ "Enter", "Escape", "Backspace", "Tab", "Space", "Minus", "Equals", "LeftBracket",
    /* 0x30 */ "RightBracket", "Backslash", "NonUSHash", "Semicolon", "Apostrophe", "Backquote", "Comma", "Period",
    /* 0x38 */ "Slash", "CapsLock", "F1", "F2", "F3", "F4", "F5", "F6",
    /* 0x40 */ "F7", "F8", "F9", "F10", "F11", "F12", "PrintScreen", "ScrollLock",
    /* 0x48 */ "Pause", "Insert", "Home", "PageUp", "Delete", "End", "PageDown", "Right",
    /* 0x50 */ "Left", "Down", "Up", "NumLock", "KeypadDivide", "KeypadMultiply", "KeypadMinus", "KeypadPlus",
    /* 0x58 */ "KeypadEnter", "Keypad1", "Keypad2", "Keypad3", "Keypad4", "Keypad5", "Keypad6", "Keypad7",
    /* 0x60 */ "Keypad8", "Keypad9", "Keypad0", "KeypadPeriod", "NonUSBackslash", "Application", "Power", "KeypadEquals",
    /* 0x68 */ "F13", "F14", "F15", "F16", "F17", "F18", "F19", "F20",
    /* 0x70 */ "F21", "F22", "F23", "F24", "Execute", "Help", "Menu", "Select",
    /* 0x78 */ "Stop", "Again", "Undo", "Cut", "Copy", "Paste", "Find", "Mute",
    /* 0x80 */ "VolumeUp", "VolumeDown", "LockingCapsLock", "LockingNumLock", "LockingScrollLock", "KeypadComma",
               "KeypadEqualSign", "International1",
    /* 0x88 */ "International2", "International3", "International4", "International5", "International6",
               "International7", "International8", "International9",
    /* 0x90 */ "Lang1", "Lang2", "Lang3", "Lang4", "Lang5", "Lang6", "Lang7", "Lang8",
    /* 0x98 */ "Lang9", "AltErase", "SysReq", "Cancel", "Clear", "Prior", "Return", "Separator",
    /* 0xA0 */ "Out", "Oper", "ClearAgain", "CrSel", "ExSel", "", "", "",
    /* 0xA8 */ "", "", "", "", "", "", "", "",
    /* 0xB0 */ "Keypad00", "Keypad000", "ThousandsSeparator", "DecimalSeparator", "CurrencyUnit", "CurrencySubunit",
               "KeypadLeftParen", "KeypadRightParen",
    /* 0xB8 */ "KeypadLeftBrace", "KeypadRightBrace", "KeypadTab", "KeypadBackspace", "KeypadA", "KeypadB", "KeypadC",
               "KeypadD",
    /* 0xC0 */ "KeypadE", "KeypadF", "KeypadXor", "KeypadCaret", "KeypadPercent", "KeypadLess", "KeypadGreater",
               "KeypadAmpersand",
    /* 0xC8 */ "KeypadDoubleAmpersand", "KeypadBar", "KeypadDoubleBar", "KeypadColon", "KeypadHash", "KeypadSpace",
               "KeypadAt", "KeypadExclamation",
    /* 0xD0 */ "KeypadMemoryStore", "KeypadMemoryRecall", "KeypadMemoryClear", "KeypadMemoryAdd",
               "KeypadMemorySubtract", "KeypadMemoryMultiply", "KeypadMemoryDivide", "KeypadPlusMinus",
    /* 0xD8 */ "KeypadClear", "KeypadClearEntry", "KeypadBinary", "KeypadOctal", "KeypadDecimal", "KeypadHexadecimal",
               "", "",
    /* 0xE0 */ "LeftCtrl", "LeftShift", "LeftAlt", "LeftMeta", "RightCtrl", "RightShift", "RightAlt", "RightMeta",
    /* 0xE8 */ "", "", "", "", "", "", "", "",
    /* 0xF0 */ "", "", "", "", "", "", "", "",
    /* 0xF8 */ "", "", "", "", "", "", "", "",
};

// A key's name; empty when the code is no key.
[[nodiscard]] constexpr std::string_view NameOf(Key k) { return KeyNames[static_cast<std::size_t>(k)]; }

// The key of that name, exactly as KeyNames spells it.
[[nodiscard]] constexpr std::optional<Key> KeyNamed(std::string_view name) {
    if (name.empty()) return std::nullopt;
    for (std::size_t i = 0; i < KeyCount; i++)
        if (KeyNames[i] == name) return static_cast<Key>(i);
    return std::nullopt;
}

// A gamepad button's name in scripts, recordings and the player's
// bindings, and in words for the player.
struct PadName {
    std::string_view Name, Words;
};
inline constexpr std::array<PadName, PadButtons> PadNames{{
    {"A", "A"}, {"B", "B"}, {"X", "X"}, {"Y", "Y"},
    {"LB", "left shoulder"}, {"RB", "right shoulder"}, {"LT", "left trigger"}, {"RT", "right trigger"},
    {"Back", "Back"}, {"Start", "Start"}, {"LS", "left stick click"}, {"RS", "right stick click"},
    {"Up", "d-pad up"}, {"Down", "d-pad down"}, {"Left", "d-pad left"}, {"Right", "d-pad right"},
    {"Guide", "Guide"},
}};

// The button of that script name.
[[nodiscard]] constexpr std::optional<Pad> PadNamed(std::string_view name) {
    if (name.empty()) return std::nullopt;
    for (std::size_t i = 0; i < PadButtons; i++)
        if (PadNames[i].Name == name) return static_cast<Pad>(i);
    return std::nullopt;
}

// What the player can ask of the cabinet. In the order of the table below.
enum class Action : std::uint8_t {
    Coin, Start1, Start2, Left, Right, Fire, Shield, Quit,
    Help, Pause, Step, Rewind, FastForward, SaveState, LoadState, NextSlot,
    Screenshot, Mute, VolumeDown, VolumeUp, FullScreen, Reset, Dips, View, Panels, RunAhead, Scaling, CRT,
    Controls,
    CloseHelp, DipPrevious, DipNext, DipChange, CloseDips,
    ControlsPrevious, ControlsNext, ControlsBind, CloseControls,
};
inline constexpr std::size_t ActionCount = static_cast<std::size_t>(Action::CloseControls) + 1;

// Where a control acts, as bits of Control::When: the game screen running
// and paused, the DIP screen, the help screen, the controls screen (where
// only its own act: a key pressed there may be one being bound).
inline constexpr std::uint8_t ActsInGame = 1, ActsPaused = 2, ActsOnDips = 4, ActsOnHelp = 8, ActsOnControls = 16,
                              ActsEverywhere = ActsInGame | ActsPaused | ActsOnDips | ActsOnHelp;

// How a control is told to the player: on a row of its own on the help
// screen and in the manuals, on a row of its own in the manuals only, or on
// the row of the control before it ("Left / right").
enum class Row : std::uint8_t { Help, Manual, Joined };

// What reads a control's gamepad buttons. Most act on a push, as keys do,
// seen through the player's bindings; the pad tracker reads the game's
// controls and the DIP screen's itself, with the memory they need (a coin
// on a tap, the quit combination, edges over all pads together, the left
// stick beside the d-pad); the pause keeps the player's own edge.
enum class PadBy : std::uint8_t { Pushes, Tracker, Player };

struct Control {
    Action Id;
    std::string_view Name;     // one word, for settings and messages
    std::array<Key, 3> Keys;   // any of them; Key::None for fewer
    std::uint32_t Pads;        // gamepad buttons, bit 1 << Pad
    bool Chord;                // the buttons held together, rather than any of them
    PadBy ReadBy;              // what reads the buttons
    std::uint8_t When;         // Acts* bits
    Row Told;
    std::string_view What;     // what it does, as the player reads it
    std::string_view PadWords; // the gamepad's part where its buttons alone do not say it; for a
                               // control a row joins another to, the row's
    std::string_view Alone = {};  // What, where it is not on the help screen and What says otherwise
};

namespace detail {
// Not constexpr: reached while a table is built at compile time (a key name
// KeyNames lacks, a text too long), it stops the build.
inline void tableError() {}
}  // namespace detail

// Keys by name, checked when the table is built.
consteval std::array<Key, 3> keysNamed(std::string_view a, std::string_view b = {}, std::string_view c = {}) {
    std::array<Key, 3> out{};
    const std::string_view names[] = {a, b, c};
    for (std::size_t i = 0; i < 3; i++) {
        if (names[i].empty()) continue;
        const std::optional<Key> k = KeyNamed(names[i]);
        if (!k) {
            detail::tableError();
            continue;
        }
        out[i] = *k;
    }
    return out;
}

template <class... P>
consteval std::uint32_t padBits(P... p) {
    return ((std::uint32_t{1} << static_cast<unsigned>(p)) | ... | 0u);
}

// Every control, in the order the help screen lists them.
inline constexpr std::array<Control, ActionCount> Controls{{
    // The game's own controls.
    {Action::Coin, "Coin", keysNamed("5"), padBits(Pad::Back), false, PadBy::Tracker, ActsInGame, Row::Help, "Coin",
     "Back (tap)"},
    {Action::Start1, "Start1", keysNamed("1"), padBits(Pad::Start), false, PadBy::Tracker, ActsInGame, Row::Help,
     "Start, 1 player", {}},
    {Action::Start2, "Start2", keysNamed("2"), padBits(Pad::X, Pad::Y), false, PadBy::Tracker, ActsInGame, Row::Help,
     "Start, 2 players", {}},
    {Action::Left, "Left", keysNamed("Left"), padBits(Pad::Left), false, PadBy::Tracker, ActsInGame, Row::Help,
     "Left", "D-pad or left stick"},
    {Action::Right, "Right", keysNamed("Right"), padBits(Pad::Right), false, PadBy::Tracker, ActsInGame, Row::Joined,
     "Right", {}},
    {Action::Fire, "Fire", keysNamed("Z", "Space", "LeftCtrl"), padBits(Pad::A), false, PadBy::Tracker, ActsInGame,
     Row::Help, "Fire", {}},
    {Action::Shield, "Shield", keysNamed("X", "LeftAlt", "Down"), padBits(Pad::B, Pad::Down), false, PadBy::Tracker,
     ActsInGame, Row::Help, "Shield", {}},
    // Escape on the game screen; the pad's combination, held for a second,
    // on every screen.
    {Action::Quit, "Quit", keysNamed("Escape"), padBits(Pad::Back, Pad::Start), true, PadBy::Tracker,
     ActsInGame | ActsPaused, Row::Help, "Quit", "hold Back + Start"},
    // The player's conveniences.
    {Action::Help, "Help", keysNamed("F1"), 0, false, PadBy::Pushes, ActsInGame | ActsPaused, Row::Help,
     "Help (this screen)", {}, "Help screen"},
    {Action::Pause, "Pause", keysNamed("F2", "Pause"), padBits(Pad::Guide), false, PadBy::Player,
     ActsInGame | ActsPaused, Row::Help, "Pause", {}},
    {Action::Step, "Step", keysNamed("N"), 0, false, PadBy::Pushes, ActsPaused, Row::Help, "One frame, paused", {}},
    {Action::Rewind, "Rewind", keysNamed("Backspace"), 0, false, PadBy::Pushes, ActsInGame | ActsPaused, Row::Help,
     "Rewind (hold)", {}},
    {Action::FastForward, "FastForward", keysNamed("Backquote"), 0, false, PadBy::Pushes, ActsInGame, Row::Help,
     "Fast forward (hold)", {}},
    {Action::SaveState, "SaveState", keysNamed("F5"), 0, false, PadBy::Pushes, ActsInGame | ActsPaused, Row::Help,
     "Save state", {}},
    {Action::LoadState, "LoadState", keysNamed("F9"), 0, false, PadBy::Pushes, ActsInGame | ActsPaused, Row::Help,
     "Load state", {}},
    {Action::NextSlot, "NextSlot", keysNamed("F6"), 0, false, PadBy::Pushes, ActsInGame | ActsPaused, Row::Help,
     "Next state slot", {}},
    {Action::Screenshot, "Screenshot", keysNamed("F12"), 0, false, PadBy::Pushes, ActsEverywhere, Row::Help,
     "Screenshot", {}},
    {Action::Mute, "Mute", keysNamed("M"), 0, false, PadBy::Pushes, ActsEverywhere, Row::Help, "Mute", {}},
    {Action::VolumeDown, "VolumeDown", keysNamed("Minus"), 0, false, PadBy::Pushes, ActsEverywhere, Row::Help,
     "Volume down", {}},
    {Action::VolumeUp, "VolumeUp", keysNamed("Equals"), 0, false, PadBy::Pushes, ActsEverywhere, Row::Joined,
     "Volume up", {}},
    {Action::FullScreen, "FullScreen", keysNamed("F11"), 0, false, PadBy::Pushes, ActsEverywhere, Row::Help,
     "Full screen", {}},
    {Action::Reset, "Reset", keysNamed("F3"), padBits(Pad::RS), false, PadBy::Tracker, ActsEverywhere, Row::Help,
     "Machine reset", {}},
    {Action::Dips, "Dips", keysNamed("Tab"), padBits(Pad::LS), false, PadBy::Tracker, ActsInGame | ActsPaused,
     Row::Help, "DIP switches", {}},
    {Action::View, "View", keysNamed("L"), padBits(Pad::RB), false, PadBy::Tracker, ActsInGame | ActsPaused,
     Row::Help, "Landscape / classic", {}},
    {Action::Panels, "Panels", keysNamed("P"), padBits(Pad::LB), false, PadBy::Tracker, ActsInGame | ActsPaused,
     Row::Help, "QUELBAR+ panels", {}},
    {Action::RunAhead, "RunAhead", keysNamed("F7"), 0, false, PadBy::Pushes, ActsInGame | ActsPaused, Row::Help,
     "Run-ahead 0-3 frames", {}},
    {Action::Scaling, "Scaling", keysNamed("F8"), 0, false, PadBy::Pushes, ActsEverywhere, Row::Help,
     "Integer / fill scale", {}},
    {Action::CRT, "CRT", keysNamed("F4"), 0, false, PadBy::Pushes, ActsEverywhere, Row::Help, "CRT look", {}},
    {Action::Controls, "Controls", keysNamed("F10"), padBits(Pad::LT), false, PadBy::Pushes, ActsInGame | ActsPaused,
     Row::Help, "Your own controls", {}},
    // The help screen's and the DIP screen's own.
    {Action::CloseHelp, "CloseHelp", keysNamed("F1", "Escape"), 0, false, PadBy::Pushes, ActsOnHelp, Row::Manual,
     "Close the help", {}},
    {Action::DipPrevious, "DipPrevious", keysNamed("Left", "Up"), padBits(Pad::Left, Pad::Up), false, PadBy::Tracker,
     ActsOnDips, Row::Manual, "DIP: previous", "D-pad or left stick"},
    {Action::DipNext, "DipNext", keysNamed("Right", "Down"), padBits(Pad::Right, Pad::Down), false, PadBy::Tracker,
     ActsOnDips, Row::Joined, "DIP: next", {}},
    {Action::DipChange, "DipChange", keysNamed("Enter", "Space"), padBits(Pad::A), false, PadBy::Tracker, ActsOnDips,
     Row::Manual, "DIP: change", {}},
    {Action::CloseDips, "CloseDips", keysNamed("Escape", "Tab"), padBits(Pad::B, Pad::LS), false, PadBy::Tracker,
     ActsOnDips, Row::Manual, "DIP: close", {}},
    {Action::ControlsPrevious, "ControlsPrevious", keysNamed("Up"), padBits(Pad::Up), false, PadBy::Pushes,
     ActsOnControls, Row::Manual, "Controls: up", {}},
    {Action::ControlsNext, "ControlsNext", keysNamed("Down"), padBits(Pad::Down), false, PadBy::Pushes,
     ActsOnControls, Row::Joined, "Controls: down", {}},
    {Action::ControlsBind, "ControlsBind", keysNamed("Enter"), padBits(Pad::A), false, PadBy::Pushes, ActsOnControls,
     Row::Manual, "Controls: bind", {}},
    {Action::CloseControls, "CloseControls", keysNamed("Escape", "F10"), padBits(Pad::B, Pad::LT), false,
     PadBy::Pushes, ActsOnControls, Row::Manual, "Controls: close", {}},
}};

[[nodiscard]] constexpr const Control& ControlFor(Action a) { return Controls[static_cast<std::size_t>(a)]; }

// Whether the control heads a row that the next one is joined to: its
// PadWords then speak of both.
[[nodiscard]] constexpr bool HeadsJoinedRow(Action a) {
    const auto i = static_cast<std::size_t>(a) + 1;
    return i < ActionCount && Controls[i].Told == Row::Joined;
}

// What the control does, said on a row of its own (the controls screen).
[[nodiscard]] constexpr std::string_view WhatAlone(Action a) {
    const Control& c = ControlFor(a);
    return c.Alone.empty() ? c.What : c.Alone;
}

// Whether no two controls that act on the same screen share a key, or a
// button they take alone: one would always do the other's work too.
constexpr bool NoTwoOnOneKey() {
    for (std::size_t i = 0; i < ActionCount; i++) {
        for (std::size_t j = i + 1; j < ActionCount; j++) {
            const Control &a = Controls[i], &b = Controls[j];
            if ((a.When & b.When) == 0) continue;
            for (Key k : a.Keys)
                for (Key l : b.Keys)
                    if (k != Key::None && k == l) return false;
            if (!a.Chord && !b.Chord && (a.Pads & b.Pads) != 0) return false;
        }
    }
    return true;
}

constexpr bool inActionOrder() {
    for (std::size_t i = 0; i < ActionCount; i++)
        if (static_cast<std::size_t>(Controls[i].Id) != i) return false;
    return Controls[0].Told != Row::Joined;
}

static_assert(inActionOrder(), "the table is in Action order; a joined row follows a row of its own");
static_assert(NoTwoOnOneKey(), "two controls on one screen share a key or a button");

// Text made at compile time from the table, of up to N characters.
template <std::size_t N>
struct Text {
    std::array<char, N> Chars{};
    std::size_t Size = 0;
    constexpr Text& operator+=(std::string_view s) {
        for (char c : s) {
            if (Size == N) {
                detail::tableError();
                return *this;  // cut, when made at run time
            }
            Chars[Size++] = c;
        }
        return *this;
    }
    [[nodiscard]] constexpr std::string_view View() const { return {Chars.data(), Size}; }
    [[nodiscard]] constexpr bool Empty() const { return Size == 0; }
};
using Line = Text<48>;

// The text in capitals (the panel font has no others), cut to a Line.
constexpr Line Upper(std::string_view t) {
    Line u;
    for (char c : t) {
        if (u.Size == u.Chars.size()) break;
        u.Chars[u.Size++] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return u;
}

// A key's name as words: "LeftCtrl" as "Left Ctrl", "Keypad1" as
// "Keypad 1"; "F11" stays whole.
constexpr void AddKeyWords(Line& t, Key k) {
    const std::string_view n = NameOf(k);
    for (std::size_t i = 0; i < n.size(); i++) {
        const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
        const bool upper = n[i] >= 'A' && n[i] <= 'Z', digit = n[i] >= '0' && n[i] <= '9';
        if (i > 0 && lower(n[i - 1]) && (upper || digit)) t += " ";
        t += n.substr(i, 1);
    }
}

// "a", "a or b", "a, b or c".
template <class Add>
constexpr void AddChoices(Line& t, std::size_t n, Add add) {
    for (std::size_t i = 0; i < n; i++) {
        if (i > 0) t += i + 1 == n ? " or " : ", ";
        add(t, i);
    }
}

// The control's keys in words, "Z, Space or Left Ctrl"; empty for none.
constexpr Line KeysInWords(const Control& c) {
    Line t;
    std::size_t n = 0;
    while (n < c.Keys.size() && c.Keys[n] != Key::None) n++;
    AddChoices(t, n, [&](Line& l, std::size_t i) { AddKeyWords(l, c.Keys[i]); });
    return t;
}

// The control's gamepad part in words, "B or d-pad down"; empty for none.
constexpr Line PadsInWords(const Control& c) {
    Line t;
    if (!c.PadWords.empty()) {
        t += c.PadWords;
        return t;
    }
    std::array<std::size_t, PadButtons> on{};
    std::size_t n = 0;
    for (std::size_t b = 0; b < PadButtons; b++)
        if ((c.Pads >> b & 1) != 0) on[n++] = b;
    AddChoices(t, n, [&](Line& l, std::size_t i) { l += PadNames[on[i]].Words; });
    return t;
}

// One row as the player is told the controls: a control, or two that
// share a row.
struct ControlRow {
    Action First;
    std::optional<Action> Second;
    bool OnHelp;  // the help screen shows it; the manuals show every row
};

inline constexpr std::size_t ControlRowCount = [] {
    std::size_t n = 0;
    for (const Control& c : Controls) n += c.Told != Row::Joined;
    return n;
}();

inline constexpr std::array<ControlRow, ControlRowCount> ControlRows = [] {
    std::array<ControlRow, ControlRowCount> rows{};
    std::size_t n = 0;
    for (const Control& c : Controls) {
        if (c.Told == Row::Joined) {
            rows[n - 1].Second = c.Id;
        } else {
            rows[n++] = {c.Id, std::nullopt, c.Told == Row::Help};
        }
    }
    return rows;
}();

// What a row does: "Fire"; for two, "Left / Right", the words they start
// with said once: "Volume down / up".
constexpr Line RowWhat(const ControlRow& r) {
    Line t;
    const std::string_view a = ControlFor(r.First).What;
    t += a;
    if (!r.Second) return t;
    std::string_view b = ControlFor(*r.Second).What;
    std::size_t same = 0;  // the shared words, up to and with their space
    for (std::size_t i = 0; i < a.size() && i < b.size() && a[i] == b[i]; i++)
        if (a[i] == ' ') same = i + 1;
    t += " / ";
    t += b.substr(same);
    return t;
}

// A row's keys: "Z, Space or Left Ctrl"; for two, "Minus / Equals".
constexpr Line RowKeys(const ControlRow& r) {
    Line t = KeysInWords(ControlFor(r.First));
    if (r.Second) {
        t += " / ";
        t += KeysInWords(ControlFor(*r.Second)).View();
    }
    return t;
}

// A row's gamepad part; for two, the first's words where it has some
// ("D-pad or left stick"), else both, split as the keys are.
constexpr Line RowPads(const ControlRow& r) {
    const Control& a = ControlFor(r.First);
    Line t = PadsInWords(a);
    if (!r.Second || !a.PadWords.empty()) return t;
    const Line b = PadsInWords(ControlFor(*r.Second));
    if (t.Empty() && b.Empty()) return t;
    t += " / ";
    t += b.View();
    return t;
}

}  // namespace cabinet
