// The golden tool's own parts: its expected files read back exactly, and a
// difference reported where it begins.
#include "golden/golden.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// All the hashes differ, so a reader that swapped two fields would fail the comparison. RAM begins
// with a zero digit, which the text must keep: a hash with too few digits is refused when it is
// read back.
golden::Results sample() {
    golden::Results r;
    r.Frames = 180;
    r.RAM = 0x0123456789abcdefull;
    r.Sound = 0xfedcba9876543210ull;
    r.Points = {{60, 1, 2}, {120, 3, 4}, {180, 5, 6}};
    return r;
}

TEST(Golden, ExpectedFilesReadBackExactly) {
    const golden::Results r = sample();
    const golden::ResultsOr back = golden::Parse(golden::Format("x.txt", r));
    ASSERT_TRUE(back.Ok()) << back.Error;
    EXPECT_EQ(back.Value, r);
    // Damaged files are refused with the line, never thrown over.
    const struct {
        const char* Text;
        // Compared in full, with lines counted from 1. The twenty nines are more than 64 bits can
        // hold, so a number that overflows is an error, as is one with a stray letter inside
        // (6x0).
        const char* Error;
    } bad[] = {
        {"frames 10\nram 12\n", "line 2 is malformed"},  // a hash cut short
        {"pictures 3\n", "line 1 is malformed"},
        {"frames 10\nsound zzzzzzzzzzzzzzzz\n", "line 2 is malformed"},
        {"frames 99999999999999999999\n", "line 1 is malformed"},
        {"frames 10\nat 6x0 0000000000000001 0000000000000002\n", "line 2 is malformed"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.Text);
        EXPECT_EQ(golden::Parse(b.Text).Error, b.Error);
    }
}

TEST(Golden, DifferencesAreReportedWhereTheyBegin) {
    struct Case {
        const char* Name;
        void (*Spoil)(golden::Results&);
        // Empty when the two runs are equal. Where several points differ, the earliest is named:
        // pictures spoiled at 120 and 180 give 120. Where a stretch and the total sound both
        // differ, the stretch is named.
        const char* Where;
    };
    const Case cases[] = {
        {"equal", [](golden::Results&) {}, ""},
        {"a picture", [](golden::Results& r) { r.Points[1].Picture ^= 1; r.Points[2].Picture ^= 1; },
         "picture from tick 120"},
        {"the sound of one stretch", [](golden::Results& r) { r.Points[2].Sound ^= 1; r.Sound ^= 1; },
         "sound from the stretch ending at tick 180"},
        {"the RAM only", [](golden::Results& r) { r.RAM ^= 1; }, "RAM at the end"},
        {"shorter", [](golden::Results& r) { r.Frames = 120; r.Points.pop_back(); },
         "the length, the number of pictures"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh copy for each case, so that one case's changes do not reach the next.
        golden::Results got = sample();
        c.Spoil(got);
        EXPECT_EQ(golden::Compare(sample(), got), c.Where);
    }
}

}  // namespace
