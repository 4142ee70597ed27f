#pragma once
// What the cabinet draws over or instead of the game for the player's
// conveniences: the help screen, the banners of pause, rewind and
// fast-forward, the toasts of its short messages, and screenshots of the
// picture.
#include <cstddef>
#include <string>
#include <string_view>

#include "video/image.h"

namespace cabinet {

// The help screen: every control, keyboard and gamepad, on a 426 x 240
// canvas in the panel font.
void DrawHelp(video::Image& img);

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
