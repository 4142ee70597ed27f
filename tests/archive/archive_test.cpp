// The save states' bytes: each call of the writer gives the width and byte
// order the format has (states written by earlier builds must still read),
// the reader's same call takes them back, and a value the reader refuses
// fails it for good with its reason.
#include "archive/archive.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace {

// One field of every kind.
struct sample {
    std::uint8_t U8 = 0;
    bool Flag = false;
    std::uint16_t U16 = 0;
    std::uint32_t U32 = 0;
    std::uint64_t U64 = 0;
    std::int64_t I64 = 0;
    float F32 = 0;
    double F64 = 0;
    double Real = 0;
    // A size_t in memory, but always four bytes in the state, whatever the platform's word size.
    std::size_t Count = 0;
    std::array<std::uint8_t, 3> Bytes{};
};

// One list of calls serves both directions: S is deduced as const sample with the writer and as
// sample with the reader. The order of the calls is the layout of the state, so moving a line
// changes the expected bytes.
template <class Ar, archive::Of<sample> S>
void Walk(Ar& ar, S& s) {
    // The sample holds 0xC8, which is 200, so the top of the range has to be accepted.
    ar.U8(s.U8, 0, 200, "u8");
    ar.Bool(s.Flag);
    ar.U16(s.U16);
    ar.U32(s.U32, 0, 0x7FFFFFFF, "u32");
    ar.U64(s.U64);
    ar.I64(s.I64, -5, 5, "i64");
    ar.F32(s.F32);
    ar.F64(s.F64);
    ar.Real(s.Real, 0, 1, "real");
    ar.Count(s.Count, 9, "count");
    // The three bytes go out as they are, with no length before them.
    ar.Bytes(s.Bytes);
}

TEST(Archive, EachCallHasItsWidthAndByteOrderAndReadsBack) {
    // Every byte of the wider integers differs, so a swapped order shows. 1.0, -2.0 and 0.5 are
    // exact in binary, so their bytes can be written out by hand.
    const sample in{0xC8, true, 0x1234, 0x01020304, 0x1122334455667788, -2, 1.0f, -2.0, 0.5, 7, {9, 8, 7}};
    std::vector<std::uint8_t> bytes{0xEE};  // the writer appends
    archive::Writer w(bytes);
    Walk(w, in);
    const std::vector<std::uint8_t> want = {
        0xEE,
        0xC8,                                            // U8
        0x01,                                            // Bool
        0x34, 0x12,                                      // U16
        0x04, 0x03, 0x02, 0x01,                          // U32
        0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11,  // U64
        0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // I64 -2
        0x00, 0x00, 0x80, 0x3F,                          // F32 1.0
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0,  // F64 -2.0
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x3F,  // Real 0.5
        0x07, 0x00, 0x00, 0x00,                          // Count, 32 bits
        0x09, 0x08, 0x07,                                // Bytes
    };
    EXPECT_EQ(bytes, want);

    sample out;
    // Skips the 0xEE marker, which is not part of the state; 51 bytes remain for the walk.
    archive::Reader r(std::span<const std::uint8_t>(bytes).subspan(1));
    Walk(r, out);
    ASSERT_TRUE(r.Ok()) << r.Error();
    // Nothing left over means the reader took the same widths as the writer gave.
    EXPECT_EQ(r.Left(), 0u);
    // Writing the fields out again compares all of them at once, with no equality operator needed
    // for sample.
    std::vector<std::uint8_t> again;
    archive::Writer w2(again);
    Walk(w2, out);
    EXPECT_EQ(again, std::vector<std::uint8_t>(want.begin() + 1, want.end()));
}

// A walk of one kind of field, reading; returns what the field got.
using readOne = std::int64_t (*)(archive::Reader& r);

struct refusedCase {
    const char* Name;
    // Elements not listed are zero, so {33} with an N of 4 is the 32-bit count 33, 0, 0, 0.
    std::array<std::uint8_t, 8> Bytes;
    std::size_t N;  // of Bytes, the state
    bool Ends;      // nothing follows the state
    readOne Read;
    std::int64_t Got;  // what the field holds after the failure
    // Looked for inside the reader's message, which may hold more text around it.
    const char* Says;
};

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A refused ranged field ends at the low end of its range, and a refused flag, count or cut-off
// integer at zero. The fields start at other values, so one left untouched would show.
constexpr refusedCase refusedCases[] = {
    {"a flag neither 0 nor 1", {2}, 1, false,
     [](archive::Reader& r) -> std::int64_t {
         bool v = true;
         r.Bool(v);
         return v;
     },
     0, "neither 0 nor 1"},
    {"a state that ends inside a field", {1, 2, 3}, 3, true,
     [](archive::Reader& r) -> std::int64_t {
         // Three bytes cannot fill a U32: the field must become 0, not a value put together from
         // the bytes that were there.
         std::uint32_t v = 9;
         r.U32(v);
         return v;
     },
     0, "ends early"},
    {"a byte above its range", {16}, 1, false,
     [](archive::Reader& r) -> std::int64_t {
         // 16 is one above the top, yet the field gets the low end 3, not the nearer end 15.
         std::uint8_t v = 9;
         r.U8(v, 3, 15, "a preset is out of range");
         return v;
     },
     3, "a preset is out of range"},
    {"an integer below its range", {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 8, false,
     [](archive::Reader& r) -> std::int64_t {
         // The bytes are -2 in two's complement, one below the range.
         std::int64_t v = 9;
         r.I64(v, -1, 255, "the focus is out of range");
         return v;
     },
     -1, "the focus is out of range"},
    {"a count past the room for it", {33}, 4, false,
     [](archive::Reader& r) -> std::int64_t {
         std::size_t v = 9;
         r.Count(v, 32, "too many flips");
         return static_cast<std::int64_t>(v);
     },
     0, "too many flips"},
    {"a number that is not one", {0, 0, 0, 0, 0, 0, 0xF8, 0x7F}, 8, false,
     [](archive::Reader& r) -> std::int64_t {
         // The bytes spell a quiet NaN. It compares false with both bounds, so asking only whether
         // it is below or above the range would let it in.
         double v = nan;
         r.Real(v, 0, 1, "the envelope is out of range");
         // Scaling keeps a fraction visible: 0.5 would return 50 instead of being cut to 0.
         return static_cast<std::int64_t>(v * 100);
     },
     0, "the envelope is out of range"},
    {"an infinity", {0, 0, 0, 0, 0, 0, 0xF0, 0xFF}, 8, false,
     [](archive::Reader& r) -> std::int64_t {
         // The bytes spell minus infinity; starting at 1 makes an untouched field return 1.
         double v = 1;
         r.Finite(v);
         return v > 0 ? 1 : 0;
     },
     0, "not finite"},
    {"a relation that does not hold", {5}, 1, false,
     [](archive::Reader& r) -> std::int64_t {
         // The unranged read takes the 5, and Check sees only a condition, so it fails the reader
         // without changing the field.
         std::uint8_t v = 0;
         r.U8(v);
         r.Check(v == 0 || v == 6, "the bank is out of range");
         return v;
     },
     5, "the bank is out of range"},
    {"the first of two failures", {7, 2}, 2, false,
     [](archive::Reader& r) -> std::int64_t {
         // 7 fails the range and leaves 0. The flag byte 2 would be refused too, but the first
         // reason must stay.
         std::uint8_t v = 0;
         r.U8(v, 0, 1, "the page is out of range");
         bool b = false;
         r.Bool(b);
         return v;
     },
     0, "the page is out of range"},
};

TEST(Archive, ARefusedValueFailsTheReaderForGood) {
    for (const refusedCase& c : refusedCases) {
        SCOPED_TRACE(c.Name);
        // Good bytes follow the state: a failed reader takes none of them.
        std::vector<std::uint8_t> bytes(c.Bytes.begin(), c.Bytes.begin() + static_cast<std::ptrdiff_t>(c.N));
        // A reader that went on would get 0x0101010101010101 from these for the U64 below, not 0.
        if (!c.Ends) bytes.insert(bytes.end(), {1, 1, 1, 1, 1, 1, 1, 1});
        archive::Reader r(bytes);
        EXPECT_EQ(c.Read(r), c.Got);
        EXPECT_FALSE(r.Ok());
        EXPECT_NE(r.Error().find(c.Says), std::string::npos) << r.Error();
        // Both start away from zero, so the checks below show that a failed reader still clears
        // what it is given.
        std::uint64_t later = 9;
        bool flag = true;
        r.U64(later);
        r.Bool(flag);
        EXPECT_EQ(later, 0u);
        EXPECT_FALSE(flag);
        EXPECT_NE(r.Error().find(c.Says), std::string::npos) << r.Error();
    }
}

// The edges of what the reader takes: a number at either end of its range
// is in it, the next double past either end is not; a flag is 0 or 1 and
// no other byte.
std::vector<std::uint8_t> doubleBytes(double v) {
    std::vector<std::uint8_t> out;
    archive::Writer w(out);
    // F64 has no range, so infinity and values just outside a range reach the bytes, in the same
    // eight-byte form that Real reads.
    w.F64(v);
    return out;
}

TEST(Archive, RangesTakeTheirEndsAndNothingPast) {
    struct Case {
        const char* Name;
        double V, Lo, Hi;
        bool Taken;
    };
    // For nextafter, inf only gives the direction of the step.
    constexpr double inf = std::numeric_limits<double>::infinity(), max = std::numeric_limits<double>::max();
    const Case cases[] = {
        {"the top", 1, 0, 1, true},
        {"just above the top", std::nextafter(1.0, 2.0), 0, 1, false},
        {"the bottom", 0, 0, 1, true},
        {"just below the bottom", -std::numeric_limits<double>::denorm_min(), 0, 1, false},
        {"the top of a rate", 400000, 0, 400000, true},
        {"just above a rate", std::nextafter(400000.0, inf), 0, 400000, false},
        {"the bottom of a negative range", -3, -3, -1, true},
        {"just below it", std::nextafter(-3.0, -inf), -3, -1, false},
        {"the largest finite number", max, -max, max, true},
        {"an infinity past it", inf, -max, max, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<std::uint8_t> bytes = doubleBytes(c.V);
        archive::Reader r(bytes);
        // Equal to no expected result, so a field that was not written fails the comparison.
        double v = 12345;
        r.Real(v, c.Lo, c.Hi, "out of range");
        EXPECT_EQ(r.Ok(), c.Taken);
        // A refused number becomes the low end even when it was too high: just above 400000 gives
        // 0. The comparison is exact because the bits pass through unrounded.
        EXPECT_EQ(v, c.Taken ? c.V : c.Lo);
    }
}

TEST(Archive, AFlagIsZeroOrOneAndNoOtherByte) {
    struct Case {
        const char* Name;
        std::uint8_t Byte;
        bool Taken, Got;
    };
    // 3 has its low bit set and 128 only its high bit, so neither masking a bit nor testing for
    // non-zero would pass.
    constexpr Case cases[] = {
        {"0", 0, true, false},  {"1", 1, true, true},       {"2", 2, false, false},
        {"3", 3, false, false}, {"128", 128, false, false}, {"255", 255, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::uint8_t bytes[] = {c.Byte};
        archive::Reader r(bytes);
        // Starts as the opposite of the expected flag, so the reader must have written it.
        bool v = !c.Got;
        r.Bool(v);
        EXPECT_EQ(r.Ok(), c.Taken);
        EXPECT_EQ(v, c.Got);
        EXPECT_EQ(r.Left(), 0u);
    }
}

}  // namespace
