// The Windows program's translations, run on every platform.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <string_view>
#include <vector>

#include "app/win32/winmap.h"
#include "cabinet/controls.h"

namespace {

using app::win32::KeyForScanCode;
using app::win32::ScanCode;
using cabinet::Key;
using cabinet::Pad;

// Walks the scan code table once: the set catches a code listed twice, the counts catch a key
// listed twice, and looking each code up again must give the key of its own row.
TEST(Win32Keys, EveryKeyHasOnePositionAndNoPositionTwoKeys) {
    std::set<std::uint16_t> codes;
    std::array<int, cabinet::KeyCount> seen{};
    for (const app::win32::ScanKey& m : app::win32::ScanKeys) {
        EXPECT_TRUE(codes.insert(m.Code).second) << "scan code " << m.Code << " twice";
        EXPECT_FALSE(cabinet::NameOf(m.K).empty()) << "scan code " << m.Code << " gives a code that is no key";
        seen[static_cast<std::size_t>(m.K)]++;
        ASSERT_EQ(KeyForScanCode(m.Code), m.K);
    }
    // At most one, not exactly one: a key may go without a position here. The loop below is
    // stricter for the keys that controls use.
    for (std::size_t k = 0; k < cabinet::KeyCount; k++) EXPECT_LE(seen[k], 1) << "key " << cabinet::KeyNames[k];
    // Every key a control uses can be pressed.
    for (const cabinet::Control& c : cabinet::Controls) {
        for (Key k : c.Keys) {
            if (k != Key::None) {
                EXPECT_EQ(seen[static_cast<std::size_t>(k)], 1) << c.Name << ": " << cabinet::NameOf(k);
            }
        }
    }
}

TEST(Win32Keys, PositionsFromTheMessageAndTheirLookalikes) {
    struct tc {
        const char* Name;
        std::int64_t LParam;  // as WM_KEYDOWN carries it
        std::string_view Want;  // the key's name; empty for none
    };
    // Repeat count 1 in the low bits, the previous-state bit on the repeats.
    constexpr std::int64_t ext = 1 << 24, was = std::int64_t{1} << 30;
    // The scan code sits in bits 16 to 23 and the extended flag in bit 24, so 0x4B0001 is code
    // 0x4B with repeat count 1: Keypad4 as it stands, Left with the flag. Dropping the flag would
    // merge such pairs. Bit 30, set in the F12 row, must not change the key.
    constexpr tc cases[] = {
        {"Z (Y on a German layout, W on a French one)", 0x2C0001, "Z"},
        {"Q on a French layout is the A position", 0x1E0001, "A"},
        {"left arrow, extended", 0x4B0001 | ext, "Left"},
        {"keypad 4 shares the arrow's code without the prefix", 0x4B0001, "Keypad4"},
        {"down arrow", 0x500001 | ext, "Down"},
        {"left Control", 0x1D0001, "LeftCtrl"},
        {"right Control is a key of its own", 0x1D0001 | ext, "RightCtrl"},
        {"left Alt", 0x380001, "LeftAlt"},
        {"right Alt (AltGr) is a key of its own", 0x380001 | ext, "RightAlt"},
        {"Enter", 0x1C0001, "Enter"},
        {"keypad Enter is a key of its own", 0x1C0001 | ext, "KeypadEnter"},
        {"Pause", 0x450001, "Pause"},
        {"Num Lock shares Pause's code with the prefix", 0x450001 | ext, "NumLock"},
        {"the key left of 1", 0x290001, "Backquote"},
        {"the ISO key left of Z", 0x560001, "NonUSBackslash"},
        {"F12 held down, repeating", 0x580001 | was, "F12"},
        {"F13, past the gap after F12", 0x640001, "F13"},
        {"the left Windows key", 0x5B0001 | ext, "LeftMeta"},
        {"no key has 0x55", 0x550001, ""},
        {"nor an extended 0x01", 0x010001 | ext, ""},
    };
    for (const tc& c : cases) {
        SCOPED_TRACE(c.Name);
        // An unused position has to give the same value as KeyNamed gives for a name that is no
        // key, so both sides can be compared without a special case.
        EXPECT_EQ(KeyForScanCode(ScanCode(c.LParam)), cabinet::KeyNamed(c.Want));
    }
}

// Checks every button of the result, not just those in Held, so a button that is wrongly pressed
// fails as surely as one that is missing.
TEST(Win32Pads, XInputStateToTheStandardLayout) {
    using app::win32::XPad;
    namespace w = app::win32;
    struct tc {
        const char* Name;
        XPad X;
        std::vector<Pad> Held;
        double StickX, StickY;
    };
    // XPad's values run buttons, left and right trigger, left stick x and y, right stick x and y.
    // The expected Y follows -1 - y, divided by 32767 and held at -1: y = 0 gives -1/32767, y = -1
    // gives 0, y = -32768 gives exactly 1. Plain negation of -32768 would not fit 16 bits. A
    // trigger counts as pressed from 128 on.
    const tc cases[] = {
        {"nothing", {}, {}, 0, -1.0 / 32767},
        {"face buttons by position", {w::XA | w::XB | w::XX | w::XY}, {Pad::A, Pad::B, Pad::X, Pad::Y}, 0, -1.0 / 32767},
        {"shoulders, back, start, sticks",
         {w::XLeftShoulder | w::XRightShoulder | w::XBack | w::XStart | w::XLeftThumb | w::XRightThumb},
         {Pad::LB, Pad::RB, Pad::Back, Pad::Start, Pad::LS, Pad::RS}, 0, -1.0 / 32767},
        {"guide", {w::XGuide}, {Pad::Guide}, 0, -1.0 / 32767},
        {"d-pad", {w::XUp | w::XDown | w::XLeft | w::XRight}, {Pad::Up, Pad::Down, Pad::Left, Pad::Right}, 0,
         -1.0 / 32767},
        {"triggers just under half way", {0, 127, 127}, {}, 0, -1.0 / 32767},
        {"triggers just past half way", {0, 128, 255}, {Pad::LT, Pad::RT}, 0, -1.0 / 32767},
        {"stick full up and left: Y down positive", {0, 0, 0, -32768, 32767}, {}, -1, -1},
        {"stick full down and right", {0, 0, 0, 32767, -32768}, {}, 1, 1},
        {"right stick moves nothing", {0, 0, 0, 0, -1, 32767, 32767}, {}, 0, 0},
    };
    for (const tc& c : cases) {
        SCOPED_TRACE(c.Name);
        const cabinet::Gamepad g = app::win32::PadFromXInput(c.X);
        for (std::size_t b = 0; b < cabinet::PadButtons; b++) {
            const bool want = std::find(c.Held.begin(), c.Held.end(), static_cast<Pad>(b)) != c.Held.end();
            EXPECT_EQ(g.Buttons[b], want) << "button " << b;
        }
        // The comparison allows only a few rounding steps, so a resting Y of -1/32767 does not
        // pass for 0.
        EXPECT_DOUBLE_EQ(g.X, c.StickX);
        EXPECT_DOUBLE_EQ(g.Y, c.StickY);
    }
}

TEST(Win32Touch, MouseMessagesMadeFromTouchesAreKnown) {
    struct tc {
        const char* Name;
        std::uint64_t Extra;
        bool Touch;
    };
    // Two things must hold in the low 32 bits: the upper three bytes are FF5157, and bit 7 is set.
    // 0x80 and 0x99 have that bit, the pen's 0x01 does not; 0x12345680 has the bit but not the
    // signature.
    constexpr tc cases[] = {
        {"a real mouse", 0, false},
        {"a touch", 0xFF515780, true},
        {"a touch with an id in the low bits", 0xFF515799, true},
        {"a pen keeps its clicks", 0xFF515701, false},
        {"another program's extra information", 0x12345680, false},
        {"the signature in the high half of a 64-bit value", 0xFF51578000000000, false},
    };
    for (const tc& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(app::win32::MouseFromTouch(c.Extra), c.Touch);
    }
}

TEST(Win32Text, WideCommandLineToUtf8AndBack) {
    struct tc {
        const char* Name;
        std::u16string Wide;
        std::string Utf8;
    };
    // Every row runs in both directions, so only well-formed text belongs here. U+1F3AE is the two
    // units D83C DFAE in UTF-16 and must become the single four-byte sequence F0 9F 8E AE, not
    // three bytes for each half.
    const tc cases[] = {
        {"plain with spaces", u"C:\\My Games\\quelbar.zip", "C:\\My Games\\quelbar.zip"},
        {"a user named Zoë", u"C:\\Users\\Zo\u00EB\\quelbar.zip", "C:\\Users\\Zo\xC3\xAB\\quelbar.zip"},
        {"a folder Spiele\\Ärger", u"D:\\Spiele\\\u00C4rger", "D:\\Spiele\\\xC3\x84rger"},
        {"three bytes", u"\u65E5\u672C", "\xE6\x97\xA5\xE6\x9C\xAC"},
        {"a surrogate pair", u"\U0001F3AE.zip", "\xF0\x9F\x8E\xAE.zip"},
        {"empty", u"", ""},
    };
    for (const tc& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(app::win32::Utf8(c.Wide), c.Utf8);
        EXPECT_EQ(app::win32::Utf16(c.Utf8), c.Wide);
    }
}

TEST(Win32Text, BrokenInputBecomesReplacementCharacters) {
    // D800 is a first half followed by an ordinary letter, DC00 a second half with nothing before
    // it. Each becomes one U+FFFD (EF BF BD), and the b between them must survive.
    const std::u16string lone = {u'a', 0xD800, u'b', 0xDC00};
    // The literal is split before the b because a hex escape would otherwise take it as a further
    // digit.
    EXPECT_EQ(app::win32::Utf8(lone), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
    // A first half as the last unit: the converter has to notice the end before it looks for the
    // second half.
    const std::u16string high_at_end = {u'a', 0xD83C};
    EXPECT_EQ(app::win32::Utf8(high_at_end), "a\xEF\xBF\xBD");
    // A stray continuation byte, an overlong slash (never a '/'), an encoded
    // surrogate, a cut-off sequence: each byte of them one U+FFFD.
    EXPECT_EQ(app::win32::Utf16("a\x80" "b"), (std::u16string{u'a', 0xFFFD, u'b'}));
    EXPECT_EQ(app::win32::Utf16("\xC0\xAF"), std::u16string(2, 0xFFFD));
    // ED A0 80 would work out to D800, half of a surrogate pair. The z must still come through, so
    // decoding resumes right after the bad bytes.
    EXPECT_EQ(app::win32::Utf16("\xED\xA0\x80z"), (std::u16string{0xFFFD, 0xFFFD, 0xFFFD, u'z'}));
    // E6 97 begins a three-byte character whose last byte is absent.
    EXPECT_EQ(app::win32::Utf16("x\xE6\x97"), (std::u16string{u'x', 0xFFFD, 0xFFFD}));
}

TEST(Win32Audio, RingBytesIntoTheMixFormat) {
    using app::win32::MixFormat;
    using app::win32::SampleKind;
    // Three stereo frames: (1000, -1000), (32767, -32768), (3, 0).
    const std::vector<std::uint8_t> src = {0xE8, 0x03, 0x18, 0xFC, 0xFF, 0x7F, 0x00, 0x80, 0x03, 0x00, 0x00, 0x00};
    struct tc {
        const char* Name;
        MixFormat F;
        std::vector<double> Want;  // per channel, frame after frame
    };
    // Float divides by 32768, so -32768 gives exactly -1 and 32767 stays just below 1; 32-bit
    // multiplies by 65536. The mono mean is a whole number cut towards zero: (32767 - 32768) / 2
    // gives 0 and (3 + 0) / 2 gives 1, hence 1/32768.
    const tc cases[] = {
        {"float stereo", {SampleKind::Float32, 2}, {1000 / 32768.0, -1000 / 32768.0, 32767 / 32768.0, -1, 3 / 32768.0, 0}},
        {"float 5.1: the rest silent",
         {SampleKind::Float32, 6},
         {1000 / 32768.0, -1000 / 32768.0, 0, 0, 0, 0, 32767 / 32768.0, -1, 0, 0, 0, 0, 3 / 32768.0, 0, 0, 0, 0, 0}},
        {"float mono: the mean", {SampleKind::Float32, 1}, {0, 0, 1 / 32768.0}},
        {"16-bit stereo as it is", {SampleKind::Int16, 2}, {1000, -1000, 32767, -32768, 3, 0}},
        {"32-bit stereo", {SampleKind::Int32, 2}, {1000 * 65536.0, -1000 * 65536.0, 32767 * 65536.0, -32768 * 65536.0,
                                                 3 * 65536.0, 0}},
    };
    for (const tc& c : cases) {
        SCOPED_TRACE(c.Name);
        // One guard byte follows the three frames, 25 bytes in all for float stereo. It must keep
        // its 0xAA.
        std::vector<std::uint8_t> out(3 * c.F.FrameBytes() + 1, 0xAA);
        app::win32::ConvertFrames(src, 3, c.F, out);
        EXPECT_EQ(out.back(), 0xAA) << "wrote past the frames";
        for (std::size_t i = 0; i < c.Want.size(); i++) {
            double got = 0;
            if (c.F.Kind == SampleKind::Float32) {
                float v = 0;
                // The samples lie in a byte buffer, so they are copied out rather than read
                // through a cast pointer.
                std::memcpy(&v, &out[i * 4], 4);
                got = v;
            } else if (c.F.Kind == SampleKind::Int32) {
                std::int32_t v = 0;
                std::memcpy(&v, &out[i * 4], 4);
                got = v;
            } else {
                std::int16_t v = 0;
                std::memcpy(&v, &out[i * 2], 2);
                got = v;
            }
            // Narrowing to float loses nothing of the integer samples: even 32767 * 65536 has only
            // 15 significant bits.
            EXPECT_FLOAT_EQ(static_cast<float>(got), static_cast<float>(c.Want[i])) << "sample " << i;
        }
    }
}

// The frame count asked for is only an upper limit: whole frames in the source and room for whole
// frames in the output limit it too.
TEST(Win32Audio, NeverWritesPastEitherBuffer) {
    const std::vector<std::uint8_t> src(4 * 10, 0x11);
    std::vector<std::uint8_t> out(8 * 4 + 3, 0xAA);  // room for four float frames
    // 100 frames are asked for, the source holds 10 and the 35 output bytes hold 4 of 8 bytes
    // each. Writing must stop at byte 32, leaving the three spare bytes alone.
    app::win32::ConvertFrames(src, 100, {app::win32::SampleKind::Float32, 2}, std::span(out).first(8 * 4 + 3));
    EXPECT_EQ(out[32], 0xAA);
    std::vector<std::uint8_t> big(100 * 8, 0xAA);
    // Here the source is the limit: 6 bytes are one 4-byte stereo frame and half of another, which
    // must be dropped, so only the first 8 output bytes change.
    app::win32::ConvertFrames(std::span(src).first(6), 100, {app::win32::SampleKind::Float32, 2}, big);
    EXPECT_EQ(big[8], 0xAA) << "one whole source frame only";
}

}  // namespace
