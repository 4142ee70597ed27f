#pragma once
// The DIP screen: a full-window panel on which the user flips single switches
// or steps a named setting through its values, resets the machine, returns to
// the factory settings and closes the panel. It knows nothing of the board:
// bank bytes are read and written through callbacks, and resets, changes and
// messages are reported through further callbacks. It also draws the small
// button of the landscape view that opens it.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"
#include "dipui/draw.h"
#include "dipui/font.h"
#include "dipui/model.h"
#include "video/image.h"

namespace dipui {

// Kinds of clickable region.
inline constexpr std::int64_t HitSwitch = 0;
inline constexpr std::int64_t HitRow = 1;
inline constexpr std::int64_t HitReset = 2;
inline constexpr std::int64_t HitDefaults = 3;
inline constexpr std::int64_t HitClose = 4;

// One clickable region of the 384x216 screen.
struct Hit {
    Rect Box;
    std::int64_t Kind = 0;        // HitSwitch .. HitClose
    std::int64_t Bank = 0;        // switches only
    std::int64_t Bit = 0;         // switches only: bit number in the bank byte
    std::int64_t FieldIndex = 0;  // setting rows only: index into Spec::Fields
};

struct Screen {
    const dipui::Spec* Spec = nullptr;                         // not owned, never modified
    std::function<std::uint8_t(std::int64_t bank)> Get;        // live value of a bank
    std::function<void(std::int64_t bank, std::uint8_t v)> Set;  // writes a bank
    std::function<void()> OnReset;                             // optional: resets the machine
    std::function<void()> Changed;                             // optional: after bank values changed
    std::function<void(std::string_view text)> Say;          // optional: a short message
    bool Open = false;
    std::int64_t Focus = -1;          // index into Hits(), -1 for none
    std::vector<std::uint8_t> Boot;   // bank values at the last reset: what the game has read
    std::int64_t Frames = 0;          // set before each Draw; drives the blinking

    // Opens the screen with the focus on hit focus (-1: none), and closes it.
    void Show(std::int64_t focus) {
        Open = true;
        Focus = focus;
    }
    void Hide() { Open = false; }
    // Replaces Boot with the live value of every bank.
    void Snapshot();
    // Some bank differs from what the game read at its last reset.
    bool Pending() const;
    // Every bank holds its factory value.
    bool AtDefaults() const;

    // The clickable regions, in focus order: switches bank by bank, setting
    // rows, RESET, DEFAULTS, CLOSE. Rebuilt on every call into a buffer the
    // screen keeps, so the view is valid until the next call.
    std::span<const Hit> Hits();
    // Index of the first hit containing (x, y), -1 for none.
    std::int64_t At(std::int64_t x, std::int64_t y);
    // Focuses and clicks the hit at (x, y); false when there is none.
    bool ClickAt(std::int64_t x, std::int64_t y);
    // Focuses the hit at (x, y); pointing at nothing keeps the focus.
    void Hover(std::int64_t x, std::int64_t y);
    // Moves the focus by d places, wrapping; from no focus to the first hit.
    void Move(std::int64_t d);
    // Clicks the focused hit, if any.
    void Activate();
    void Click(Hit h);
    // Writes a bank through Set and reports the change.
    void writeBank(std::int64_t bank, std::uint8_t v);
    // Resets the machine and takes the values in force as Boot.
    void Reset();

    // Draws the whole screen into a 384x216 image; frames (the ticks so far)
    // drive the blinking.
    void Draw(video::Image& img);
    void Draw(video::Image& img, std::int64_t frames) {
        Frames = frames;
        Draw(img);
    }
    // The landscape view's button; busy while a game runs (drawn disabled).
    void DrawButton(video::Image& img, Rect r, bool hover, bool busy) const;
    // Which switches a field occupies: "SW1-5", "SW1-1,2" or "SW1-2..4".
    std::string switchRange(const Field& f) const;

    // Layout, depending only on the numbers of banks and fields.
    std::int64_t rowH() const;
    std::int64_t bankY(std::int64_t i) const;
    std::int64_t bankBodyH() const;
    std::int64_t resetY() const;
    std::int64_t slot(std::int64_t i) const;

private:
    // The steps of Draw, in order; hs is Hits(), focus the focused hit or -1.
    // Each bank's switches; returns the number of switches, the first hit
    // of the settings.
    std::int64_t drawBanks(video::Image& img, std::int64_t focus);
    void drawSettings(video::Image& img, std::span<const Hit> hs, std::int64_t first, std::int64_t focus);
    void drawNotes(video::Image& img) const;
    void drawButtons(video::Image& img, std::span<const Hit> hs, std::int64_t focus) const;

    std::vector<Hit> hits;  // Hits() refills it without allocating once grown
};

// What a save state holds of a screen, in both directions (see
// archive.h): whether it is open, the focus, and the banks as the game read
// them at its last reset. The screen read into must have as many banks as
// the state: a state of another switch layout is refused.
template <class Ar, archive::Of<Screen> S>
void Walk(Ar& ar, S& s) {
    ar.Bool(s.Open);
    ar.I64(s.Focus, -1, 255, "the DIP screen's focus is out of range");
    auto banks = static_cast<std::uint32_t>(s.Boot.size());
    ar.U32(banks);
    ar.Check(banks == s.Boot.size(), "the switch banks do not match");
    for (auto& v : s.Boot) ar.U8(v);
}

// A closed screen for the switch description, nothing focused, Boot read through get.
// OnReset, Changed and Say are left empty for the caller to fill in.
Screen New(const Spec& spec, std::function<std::uint8_t(std::int64_t)> get,
           std::function<void(std::int64_t, std::uint8_t)> set);

}  // namespace dipui
