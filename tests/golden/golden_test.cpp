// The golden tool's own parts: its expected files read back exactly, and a
// difference reported where it begins.
#include "golden/golden.h"

#include <gtest/gtest.h>

#include <string>

namespace {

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
    golden::Results back;
    ASSERT_EQ(golden::Parse(golden::Format("x.txt", r), back), "");
    EXPECT_EQ(back, r);
    EXPECT_NE(golden::Parse("frames 10\nram 12\n", back), "");  // a hash cut short
    EXPECT_NE(golden::Parse("pictures 3\n", back), "");
}

TEST(Golden, DifferencesAreReportedWhereTheyBegin) {
    struct Case {
        const char* Name;
        void (*Spoil)(golden::Results&);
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
        golden::Results got = sample();
        c.Spoil(got);
        EXPECT_EQ(golden::Compare(sample(), got), c.Where);
    }
}

}  // namespace
