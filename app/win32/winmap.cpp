#include "app/win32/winmap.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "app/loop.h"
#include "utf8/utf8.h"

namespace app::win32 {
namespace {

using cabinet::Key;
using cabinet::Pad;

// Set-1 scan codes, the ones Windows reports whatever the layout. Only the
// left Control and Alt keys and the main Enter count, as in the SDL program.
// Pause arrives as 0x45 without the extended bit (Num Lock has it).
constexpr std::array<ScanKey, cabinet::KeyCount> scanKeyTable{{
    {0x02, Key::Num1},  {0x03, Key::Num2},  {0x06, Key::Num5},   {0x14B, Key::Left},  {0x14D, Key::Right},
    {0x148, Key::Up},   {0x150, Key::Down}, {0x2C, Key::Z},      {0x2D, Key::X},      {0x39, Key::Space},
    {0x1D, Key::LCtrl}, {0x38, Key::LAlt},  {0x0F, Key::Tab},    {0x01, Key::Escape}, {0x1C, Key::Enter},
    {0x26, Key::L},     {0x19, Key::P},     {0x3D, Key::F3},     {0x57, Key::F11},    {0x3B, Key::F1},
    {0x3C, Key::F2},    {0x45, Key::Pause}, {0x31, Key::N},      {0x3F, Key::F5},     {0x40, Key::F6},
    {0x43, Key::F9},    {0x58, Key::F12},   {0x32, Key::M},      {0x0C, Key::Minus},  {0x0D, Key::Equals},
    {0x0E, Key::Backspace}, {0x29, Key::Backquote},
}};

static_assert(EveryKeyOnce(scanKeyTable), "each cabinet key has exactly one physical key");

struct buttonBit {
    std::uint16_t Bit;
    Pad P;
};
constexpr std::array<buttonBit, 15> buttonBits{{
    {XA, Pad::A}, {XB, Pad::B}, {XX, Pad::X}, {XY, Pad::Y}, {XLeftShoulder, Pad::LB}, {XRightShoulder, Pad::RB},
    {XBack, Pad::Back}, {XStart, Pad::Start}, {XLeftThumb, Pad::LS}, {XRightThumb, Pad::RS},
    {XUp, Pad::Up}, {XDown, Pad::Down}, {XLeft, Pad::Left}, {XRight, Pad::Right}, {XGuide, Pad::Guide},
}};

double stick(std::int32_t v) { return std::clamp(static_cast<double>(v) / 32767.0, -1.0, 1.0); }

constexpr char32_t replacement = 0xFFFD;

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

const std::span<const ScanKey> ScanKeys{scanKeyTable};

std::optional<cabinet::Key> KeyForScanCode(std::uint16_t code) {
    for (const ScanKey& m : scanKeyTable)
        if (m.Code == code) return m.K;
    return std::nullopt;
}

cabinet::Gamepad PadFromXInput(const XPad& x) {
    cabinet::Gamepad g;
    for (const buttonBit& b : buttonBits) g.Buttons[static_cast<std::size_t>(b.P)] = (x.Buttons & b.Bit) != 0;
    // SDL spreads a trigger's 0..255 over its axis and the SDL program
    // takes more than half of that as pressed: 128 and up.
    g.Buttons[static_cast<std::size_t>(Pad::LT)] = x.LeftTrigger >= 128;
    g.Buttons[static_cast<std::size_t>(Pad::RT)] = x.RightTrigger >= 128;
    g.X = stick(x.ThumbLX);
    // Flipped bit for bit, as SDL does: full up (32767) is -32768.
    g.Y = stick(~static_cast<std::int32_t>(x.ThumbLY));
    return g;
}

std::string Utf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); i++) {
        char32_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            i++;
        } else if (c >= 0xD800 && c < 0xE000) {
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
        i += cp.Len;
        const char32_t c = cp.Code == utf8::Bad ? replacement : cp.Code;
        if (c >= 0x10000) {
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
    frames = std::min({frames, src.size() / 4, fb == 0 ? 0 : out.size() / fb});
    std::uint8_t* o = out.data();
    for (std::size_t i = 0; i < frames; i++) {
        const std::uint8_t* s = src.data() + i * 4;
        const auto l = static_cast<std::int16_t>(s[0] | s[1] << 8);
        const auto r = static_cast<std::int16_t>(s[2] | s[3] << 8);
        const std::int32_t v[2] = {l, r};
        const std::int32_t mono = (static_cast<std::int32_t>(l) + r) / 2;
        for (std::uint32_t ch = 0; ch < f.Channels; ch++) {
            const std::int32_t x = f.Channels == 1 ? mono : ch < 2 ? v[ch] : 0;
            switch (f.Kind) {
            case SampleKind::Int16: {
                const auto y = static_cast<std::int16_t>(x);
                std::memcpy(o, &y, 2);
                o += 2;
                break;
            }
            case SampleKind::Int32: {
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
