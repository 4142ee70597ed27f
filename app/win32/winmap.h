#pragma once
// The Windows program's translations that need no Windows to be tested:
// keyboard scan codes to the cabinet's keys (usage codes), XInput pad
// states to the standard gamepad, the signature Windows puts on mouse
// messages it made from a touch, the wide command line to UTF-8, and the
// ring's 16-bit stereo into the audio device's mix format. No windows.h here: the tests run on Linux.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/keytable.h"
#include "cabinet/platform.h"

namespace app::win32 {

// A key's position as Windows reports it in WM_KEYDOWN: the scan code
// (lParam bits 16-23), plus 0x100 for keys with the extended prefix
// (lParam bit 24), which tells the arrows from the keypad's and the right
// Control and Alt keys from the left ones.
[[nodiscard]] constexpr std::uint16_t ScanCode(std::int64_t lParam) {
    return static_cast<std::uint16_t>(((lParam >> 16) & 0xFF) | ((lParam >> 24) & 1) << 8);
}

using ScanKey = HostKey<std::uint16_t>;
// The whole keyboard by physical position: each scan code and each key once.
extern const std::span<const ScanKey> ScanKeys;
// The key at that position, if it is one.
[[nodiscard]] std::optional<cabinet::Key> KeyForScanCode(std::uint16_t code);

// XINPUT_GAMEPAD, field for field.
struct XPad {
    std::uint16_t Buttons = 0;
    std::uint8_t LeftTrigger = 0, RightTrigger = 0;
    std::int16_t ThumbLX = 0, ThumbLY = 0, ThumbRX = 0, ThumbRY = 0;
};
// XINPUT_GAMEPAD_* button bits; Guide only in what the DLL's unnamed
// state function (ordinal 100) reports.
inline constexpr std::uint16_t XUp = 0x0001, XDown = 0x0002, XLeft = 0x0004, XRight = 0x0008, XStart = 0x0010,
                               XBack = 0x0020, XLeftThumb = 0x0040, XRightThumb = 0x0080, XLeftShoulder = 0x0100,
                               XRightShoulder = 0x0200, XGuide = 0x0400, XA = 0x1000, XB = 0x2000, XX = 0x4000, XY = 0x8000;
// The standard layout as the SDL program reads the same pad: buttons by
// position, triggers pressed past half way, the left stick from -1 to 1
// with down positive (XInput counts up as positive).
[[nodiscard]] cabinet::Gamepad PadFromXInput(const XPad& x);

// Whether a mouse message was made by Windows from a touch (the value of
// GetMessageExtraInfo for it): the touch itself is taken as a touch, and a
// second time as a click it must not count. Pen input keeps its mouse messages.
[[nodiscard]] constexpr bool MouseFromTouch(std::uint64_t extraInfo) {
    constexpr std::uint64_t signatureMask = 0xFFFFFF00, signature = 0xFF515700, touchBit = 0x80;
    return (extraInfo & signatureMask) == signature && (extraInfo & touchBit) != 0;
}

// UTF-16 (as Windows hands out its wide strings) to UTF-8. An unpaired
// surrogate becomes U+FFFD, so a broken name still shows and cannot cut
// the rest short.
[[nodiscard]] std::string Utf8(std::u16string_view s);
// UTF-8 to UTF-16, the other way for the file and window functions; each
// byte that is not UTF-8 (as utf8::Next decodes it) becomes one U+FFFD.
[[nodiscard]] std::u16string Utf16(std::string_view s);

// The audio device's mix format, as far as the conversion needs it.
enum class SampleKind : std::uint8_t { Int16, Int32, Float32 };
struct MixFormat {
    SampleKind Kind = SampleKind::Float32;
    std::uint32_t Channels = 2;
    [[nodiscard]] std::size_t FrameBytes() const {
        return Channels * (Kind == SampleKind::Int16 ? std::size_t{2} : std::size_t{4});
    }
};
// Writes frames stereo frames of the ring's little-endian 16-bit bytes
// (src holds 4 bytes a frame) into out in format f: left and right into the
// first two channels and silence in the others, both into a single one as
// their mean. Floats are the sample / 32768. out holds frames x
// f.FrameBytes() bytes. Allocates nothing.
void ConvertFrames(std::span<const std::uint8_t> src, std::size_t frames, const MixFormat& f,
                   std::span<std::uint8_t> out);

}  // namespace app::win32
