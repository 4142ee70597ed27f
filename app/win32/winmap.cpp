/*
 * Stateless conversions between the values Windows hands out and the cabinet's own: constant
 * tables drive the key and button lookups, the rest is arithmetic on the caller's data. A key
 * message passes through ScanCode and then KeyForScanCode, while a pad state goes through
 * PadFromXInput both for the tick's levels and for the latched presses. Text enters by way of Utf8
 * and returns to Windows by way of Utf16. ConvertFrames fills a buffer the caller owns. No call
 * depends on an earlier one.
 */
#include "app/win32/winmap.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "app/keytable.h"
#include "app/loop.h"
#include "utf8/utf8.h"

namespace app::win32 {
namespace {

using cabinet::Key;
using cabinet::Pad;

// Set-1 scan codes, the ones Windows reports whatever the layout, to usage
// codes: the whole keyboard, whether a control uses the key or not. The
// extended ones (0x1xx) tell the arrows from the keypad's, the right
// Control and Alt keys from the left ones and the keypad's Enter from the
// main one. Pause arrives as 0x45 without the extended bit (Num Lock has
// it); 0x2B is the key above Enter (or left of it on ISO keyboards).
constexpr KeyUsage<std::uint16_t> scanUsages[] = {
    {0x01, 0x29}, {0x02, 0x1E}, {0x03, 0x1F}, {0x04, 0x20}, {0x05, 0x21}, {0x06, 0x22}, {0x07, 0x23}, {0x08, 0x24},
    {0x09, 0x25}, {0x0A, 0x26}, {0x0B, 0x27}, {0x0C, 0x2D}, {0x0D, 0x2E}, {0x0E, 0x2A}, {0x0F, 0x2B}, {0x10, 0x14},
    {0x11, 0x1A}, {0x12, 0x08}, {0x13, 0x15}, {0x14, 0x17}, {0x15, 0x1C}, {0x16, 0x18}, {0x17, 0x0C}, {0x18, 0x12},
    {0x19, 0x13}, {0x1A, 0x2F}, {0x1B, 0x30}, {0x1C, 0x28}, {0x1D, 0xE0}, {0x1E, 0x04}, {0x1F, 0x16}, {0x20, 0x07},
    {0x21, 0x09}, {0x22, 0x0A}, {0x23, 0x0B}, {0x24, 0x0D}, {0x25, 0x0E}, {0x26, 0x0F}, {0x27, 0x33}, {0x28, 0x34},
    {0x29, 0x35}, {0x2A, 0xE1}, {0x2B, 0x31}, {0x2C, 0x1D}, {0x2D, 0x1B}, {0x2E, 0x06}, {0x2F, 0x19}, {0x30, 0x05},
    {0x31, 0x11}, {0x32, 0x10}, {0x33, 0x36}, {0x34, 0x37}, {0x35, 0x38}, {0x36, 0xE5}, {0x37, 0x55}, {0x38, 0xE2},
    {0x39, 0x2C}, {0x3A, 0x39}, {0x3B, 0x3A}, {0x3C, 0x3B}, {0x3D, 0x3C}, {0x3E, 0x3D}, {0x3F, 0x3E}, {0x40, 0x3F},
    {0x41, 0x40}, {0x42, 0x41}, {0x43, 0x42}, {0x44, 0x43}, {0x45, 0x48}, {0x46, 0x47}, {0x47, 0x5F}, {0x48, 0x60},
    {0x49, 0x61}, {0x4A, 0x56}, {0x4B, 0x5C}, {0x4C, 0x5D}, {0x4D, 0x5E}, {0x4E, 0x57}, {0x4F, 0x59}, {0x50, 0x5A},
    {0x51, 0x5B}, {0x52, 0x62}, {0x53, 0x63}, {0x54, 0x9A}, {0x56, 0x64}, {0x57, 0x44}, {0x58, 0x45}, {0x59, 0x67},
    {0x64, 0x68}, {0x65, 0x69}, {0x66, 0x6A}, {0x67, 0x6B}, {0x68, 0x6C}, {0x69, 0x6D}, {0x6A, 0x6E}, {0x6B, 0x6F},
    {0x6C, 0x70}, {0x6D, 0x71}, {0x6E, 0x72}, {0x70, 0x88}, {0x73, 0x87}, {0x76, 0x73}, {0x79, 0x8A}, {0x7B, 0x8B},
    {0x7D, 0x89}, {0x7E, 0x85}, {0xF1, 0x91}, {0xF2, 0x90}, {0x11C, 0x58}, {0x11D, 0xE4}, {0x120, 0x7F}, {0x12E, 0x81},
    {0x130, 0x80}, {0x135, 0x54}, {0x137, 0x46}, {0x138, 0xE6}, {0x145, 0x53}, {0x147, 0x4A}, {0x148, 0x52}, {0x149, 0x4B},
    {0x14B, 0x50}, {0x14D, 0x4F}, {0x14F, 0x4D}, {0x150, 0x51}, {0x151, 0x4E}, {0x152, 0x49}, {0x153, 0x4C}, {0x15B, 0xE3},
    {0x15C, 0xE7}, {0x15D, 0x65}, {0x15E, 0x66},
};
constexpr std::array scanKeyTable = MakeKeyTable(scanUsages);

struct buttonBit {
    std::uint16_t Bit;
    Pad P;
};
// Each entry carries its own target, so the order is free, but the size must match the list: a
// missing entry would be zero-filled, match no bit and clear whichever button has the value 0. The
// triggers are absent because they arrive as levels, not bits.
constexpr std::array<buttonBit, 15> buttonBits{{
    {XA, Pad::A}, {XB, Pad::B}, {XX, Pad::X}, {XY, Pad::Y}, {XLeftShoulder, Pad::LB}, {XRightShoulder, Pad::RB},
    {XBack, Pad::Back}, {XStart, Pad::Start}, {XLeftThumb, Pad::LS}, {XRightThumb, Pad::RS},
    {XUp, Pad::Up}, {XDown, Pad::Down}, {XLeft, Pad::Left}, {XRight, Pad::Right}, {XGuide, Pad::Guide},
}};

// The negative side reaches one step further: -32768 / 32767 is just below -1, which the clamp
// cuts off.
double stick(std::int32_t v) { return std::clamp(static_cast<double>(v) / 32767.0, -1.0, 1.0); }

constexpr char32_t replacement = 0xFFFD;

// Appends one code point as one to four bytes: U+20AC takes the three-byte branch and gives E2 82
// AC. Surrogates are not checked here, so the caller has to replace them first.
void put8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

// A view and not a copy; the table has static storage, so the span stays valid for the whole run.
const std::span<const ScanKey> ScanKeys{scanKeyTable};

std::optional<cabinet::Key> KeyForScanCode(std::uint16_t code) { return KeyNamed<std::uint16_t>(ScanKeys, code); }

// The right stick is not carried over. Because Y is flipped bit for bit, a centred stick (0)
// becomes -1 / 32767, so Y at rest is not exactly 0.
cabinet::Gamepad PadFromXInput(const XPad& x) {
    cabinet::Gamepad g;
    for (const buttonBit& b : buttonBits) g.Buttons[static_cast<std::size_t>(b.P)] = (x.Buttons & b.Bit) != 0;
    // A trigger's travel is 0..255 here, as SDL spreads it over its axis.
    g.Buttons[static_cast<std::size_t>(Pad::LT)] = TriggerDown(x.LeftTrigger / 255.0);
    g.Buttons[static_cast<std::size_t>(Pad::RT)] = TriggerDown(x.RightTrigger / 255.0);
    g.X = stick(x.ThumbLX);
    // Flipped bit for bit, as SDL does: full up (32767) is -32768.
    g.Y = stick(~static_cast<std::int32_t>(x.ThumbLY));
    return g;
}

std::string Utf8(std::u16string_view s) {
    std::string out;
    // A lower bound: every unit yields at least one byte, and text outside ASCII grows the string
    // further.
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); i++) {
        char32_t c = s[i];
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The length test comes before
        // the look at the next unit, so a high half at the very end falls through to the
        // replacement.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            i++;
        } else if (c >= 0xD800 && c < 0xE000) {
            // Only this unit is replaced; the one after it is examined on its own in the next
            // round.
            c = replacement;
        }
        put8(out, c);
    }
    return out;
}

std::u16string Utf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const utf8::CodePoint cp = utf8::Next(s, i);
        // The loop ends only if Len is at least 1, for a bad byte too.
        i += cp.Len;
        const char32_t c = cp.Code == utf8::Bad ? replacement : cp.Code;
        if (c >= 0x10000) {
            // The reverse of the pairing in Utf8: U+1F600 less 0x10000 is 0xF600, whose upper bits
            // give D83D and lower ten DE00.
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

void ConvertFrames(std::span<const std::uint8_t> src, std::size_t frames, const MixFormat& f,
                   std::span<std::uint8_t> out) {
    const std::size_t fb = f.FrameBytes();
    // The count is cut to what both buffers hold in whole frames: 100 bytes of output at 8 bytes a
    // frame take 12, and the last 4 bytes stay untouched. With no channels the frame size is 0,
    // and the test avoids dividing by it.
    frames = std::min({frames, src.size() / 4, fb == 0 ? 0 : out.size() / fb});
    std::uint8_t* o = out.data();
    for (std::size_t i = 0; i < frames; i++) {
        const std::uint8_t* s = src.data() + i * 4;
        // Put together byte by byte, so neither the host's byte order nor the alignment of src
        // matters; the cast restores the sign.
        const auto l = static_cast<std::int16_t>(s[0] | s[1] << 8);
        const auto r = static_cast<std::int16_t>(s[2] | s[3] << 8);
        const std::int32_t v[2] = {l, r};
        // Summed in 32 bits, since two loud samples overflow 16; the mean fits again.
        const std::int32_t mono = (static_cast<std::int32_t>(l) + r) / 2;
        for (std::uint32_t ch = 0; ch < f.Channels; ch++) {
            // The test on ch also keeps the index inside v, which has two entries.
            const std::int32_t x = f.Channels == 1 ? mono : ch < 2 ? v[ch] : 0;
            switch (f.Kind) {
            case SampleKind::Int16: {
                const auto y = static_cast<std::int16_t>(x);
                std::memcpy(o, &y, 2);
                o += 2;
                break;
            }
            case SampleKind::Int32: {
                // The full range fits: -32768 * 65536 is exactly the lowest 32-bit value.
                const std::int32_t y = x * 65536;
                std::memcpy(o, &y, 4);
                o += 4;
                break;
            }
            case SampleKind::Float32: {
                const float y = static_cast<float>(x) / 32768.0f;
                std::memcpy(o, &y, 4);
                o += 4;
                break;
            }
            }
        }
    }
}

}  // namespace app::win32
