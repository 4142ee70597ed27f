#pragma once
// What the cabinet draws over or instead of the game for the player's
// conveniences: the help screen, the banners of pause, rewind and
// fast-forward, the toasts of its short messages, and screenshots of the
// picture.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "video/image.h"

namespace cabinet {

// Ticks a toast stays up, and how long the start's messages ("F1 HELP", a
// damaged file kept aside) stay.
inline constexpr std::int64_t toastTicks = 120;
inline constexpr std::int64_t startToastTicks = 240;

// What goes over the game: a short message (the toast) for a while, the
// banner of pause, rewind or fast-forward, and whether the help screen is up
// instead of the game.
class Overlay {
public:
    // Shows text for ticks ticks at once, over what is shown; an empty text
    // takes the shown one away. Messages waiting in line stay in line.
    void Say(std::string_view text, std::int64_t ticks = toastTicks);
    // Shows text for ticks ticks after the messages before it: at once when
    // nothing is shown. Several messages at the start each get their time;
    // say the most important first. Past queueLength waiting the latest is
    // dropped.
    void Queue(std::string_view text, std::int64_t ticks);
    // A tick went by; the next message in line shows when the last ends.
    void Tick();
    // The message shown, empty when none.
    std::string_view Toast() const { return left > 0 ? std::string_view(text) : std::string_view(); }
    bool HelpOpen() const { return help; }
    void SetHelp(bool open) { help = open; }
    // Shows a picture above the toast said last, for as long as it stays up
    // (a save-state slot's picture); the next Say takes it away.
    void ShowPicture(const video::Image& img);
    // Draws the banner (none when empty), the toast and its picture over
    // img; false when there was nothing to draw.
    bool Cover(video::Image& img, std::string_view banner) const;

    static constexpr std::size_t queueLength = 4;

private:
    struct waiting {
        std::string Text;
        std::int64_t Ticks = 0;
    };
    video::Image picture;
    bool pictured = false;
    std::string text;
    std::int64_t left = 0;
    std::array<waiting, queueLength> line{};
    std::size_t queued = 0;
    bool help = false;
};

class Bindings;

// Where a screen of controls has its columns (what, keys, buttons) and its
// first row, in the canvas's pixels.
struct ControlColumns {
    std::int64_t What, Keys, Pads, Top;
};
// Such a screen's frame: black, the title, the columns' heads and a line at
// the foot.
ControlColumns DrawControlsFrame(video::Image& img, std::string_view title, std::string_view foot);

// The help screen: every control, its keys and gamepad buttons as the
// player has them, on a 426 x 240 canvas in the panel font.
void DrawHelp(video::Image& img, const Bindings& binds);

// A short word in a black strip near the top of any canvas, centred.
void drawBanner(video::Image& img, std::string_view text);

// A short message in yellow on a black strip near the bottom of any canvas,
// centred; cut to the canvas when it is wider.
void DrawToast(video::Image& img, std::string_view text);

// The most characters a toast can have and still show whole on every
// canvas: the classic view's 208 pixels hold 50 glyphs and the strip's
// margins.
inline constexpr std::size_t toastChars = 50;

// text as a toast shows it: in capitals (the font has no others), cut to
// toastChars, the cut marked by "...". For messages that carry words from
// elsewhere, such as the reason a save failed.
std::string ToastLine(std::string_view text);

}  // namespace cabinet
