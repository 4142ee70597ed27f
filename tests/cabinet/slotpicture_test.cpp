// A save-state slot's picture, after the state in the slot's file: it comes
// back as it went in, the state beside it loads as the state alone would,
// and a damaged picture section is refused whole, never half taken.
#include "cabinet/slotpicture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "cabinet/cabinet.h"
#include "support/file_bytes.h"

#if defined(DEMO_OUT) && defined(CABINET_FIXTURES)

namespace {

std::unique_ptr<cabinet::Cabinet> demo() {
    cabinet::Options o;
    o.Paths = {std::string(DEMO_OUT) + "/quelbar-demo.zip"};
    o.KeepFiles = false;
    cabinet::NewResult made = cabinet::New(o, nullptr);
    EXPECT_TRUE(made.Ok()) << made.Error;
    return std::move(made.Cab);
}

// A 6 x 4 canvas of known colours: each 2 x 2 square one colour but for one
// pixel, so that the half-size picture shows the means.
video::Image canvas() {
    video::Image img = video::NewImage(6, 4);
    for (std::int64_t y = 0; y < 4; y++)
        for (std::int64_t x = 0; x < 6; x++)
            img.Set(x, y, {static_cast<std::uint8_t>(40 * x), static_cast<std::uint8_t>(60 * y), 200, 255});
    return img;
}

TEST(SlotPicture, ThePictureAndTheTimeComeBack) {
    const std::vector<std::uint8_t> state = testfs::ReadByteValues(std::filesystem::path(CABINET_FIXTURES) / "v1-game.state");
    EXPECT_FALSE(cabinet::ReadSlotPicture(state)) << "a version 1 state has none";
    std::vector<std::uint8_t> file = state;
    cabinet::AddSlotPicture(file, canvas(), 1797000000);
    EXPECT_EQ(file[8], 2) << "the file's version";
    const std::optional<cabinet::SlotPicture> p = cabinet::ReadSlotPicture(file);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->SavedAt, 1797000000);
    ASSERT_EQ(p->Picture.W, 3);
    ASSERT_EQ(p->Picture.H, 2);
    // Each pixel the rounded mean of its square: (0 + 40 + 0 + 40) / 4 = 20,
    // (0 + 0 + 60 + 60) / 4 = 30.
    EXPECT_EQ(p->Picture.Get(0, 0), (video::RGBA{20, 30, 200, 255}));
    EXPECT_EQ(p->Picture.Get(2, 1), (video::RGBA{180, 150, 200, 255}));
    // The state beside it is the version 1 state, byte for byte.
    std::vector<std::uint8_t> alone;
    ASSERT_TRUE(cabinet::StateWithoutPicture(file, alone));
    EXPECT_EQ(alone, state);
}

// The mean of each square is rounded, half up: a sum with a remainder of 2
// or 3 over four goes up, one of 0 or 1 down.
TEST(SlotPicture, EachPixelIsTheRoundedMeanOfItsSquare) {
    struct Case {
        const char* Name;
        std::array<std::uint8_t, 4> Square;  // top left, top right, bottom left, bottom right
        std::uint8_t Mean;
    };
    constexpr Case cases[] = {
        {"even", {8, 8, 8, 8}, 8},
        {"remainder 1 goes down", {1, 0, 0, 0}, 0},
        {"remainder 2 goes up", {1, 1, 0, 0}, 1},
        {"remainder 3 goes up", {1, 1, 1, 0}, 1},
        {"remainder 2, large", {10, 10, 10, 12}, 11},
        {"remainder 3 at the top", {255, 255, 255, 254}, 255},
    };
    constexpr std::int64_t n = std::size(cases);
    video::Image img = video::NewImage(2 * n, 2);
    for (std::int64_t i = 0; i < n; i++) {
        const auto& q = cases[i].Square;
        for (std::int64_t j = 0; j < 4; j++) {
            const std::uint8_t v = q[static_cast<std::size_t>(j)];
            img.Set(2 * i + j % 2, j / 2, {v, v, static_cast<std::uint8_t>(255 - v), 255});
        }
    }
    std::vector<std::uint8_t> file = testfs::ReadByteValues(std::filesystem::path(CABINET_FIXTURES) / "v1-game.state");
    cabinet::AddSlotPicture(file, img, 0);
    const std::optional<cabinet::SlotPicture> p = cabinet::ReadSlotPicture(file);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->Picture.W, n);
    for (std::int64_t i = 0; i < n; i++) {
        SCOPED_TRACE(cases[i].Name);
        const video::RGBA got = p->Picture.Get(i, 0);
        EXPECT_EQ(got.R, cases[i].Mean);
        EXPECT_EQ(got.G, cases[i].Mean);
    }
}

// The cabinet loads a slot's file as it loads the state alone; a file whose
// picture section is damaged, cut short or grown is refused, and changes
// nothing.
TEST(SlotPicture, ASlotsFileLoadsAndADamagedOneIsRefused) {
    const std::vector<std::uint8_t> state = testfs::ReadByteValues(std::filesystem::path(CABINET_FIXTURES) / "v1-game.state");
    std::vector<std::uint8_t> file = state;
    cabinet::AddSlotPicture(file, canvas(), 1797000000);
    auto a = demo(), b = demo();
    ASSERT_TRUE(a->LoadState(state).Ok());
    const cabinet::StateResult r = b->LoadState(file);
    ASSERT_TRUE(r.Ok()) << r.Error;
    std::vector<std::uint8_t> sa, sb;
    a->SaveState(sa);
    b->SaveState(sb);
    EXPECT_EQ(sa, sb);

    struct damage {
        const char* Name;
        void (*Do)(std::vector<std::uint8_t>&);
    };
    constexpr damage damages[] = {
        {"a pixel changed", [](std::vector<std::uint8_t>& f) { f.back() ^= 1; }},
        {"cut short", [](std::vector<std::uint8_t>& f) { f.pop_back(); }},
        {"a byte after its end", [](std::vector<std::uint8_t>& f) { f.push_back(0); }},
        {"no section at all", [](std::vector<std::uint8_t>& f) { f.resize(f.size() - 8 - 12 - 3 * 2 * 3); }},
    };
    for (const damage& d : damages) {
        SCOPED_TRACE(d.Name);
        std::vector<std::uint8_t> bad = file;
        d.Do(bad);
        EXPECT_FALSE(cabinet::ReadSlotPicture(bad));
        auto c = demo();
        std::vector<std::uint8_t> was, now;
        c->SaveState(was);
        EXPECT_EQ(c->LoadState(bad).Error, "the save state is damaged (its picture)");
        c->SaveState(now);
        EXPECT_EQ(now, was);
    }
}

}  // namespace

#endif
