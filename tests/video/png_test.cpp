#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "video/png.h"

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

using video::Image;
using video::RGBA;

std::string tempPath(const std::string& name) { return testing::TempDir() + "quelbar_png_" + name; }

bool exists(const std::string& path) { return std::ifstream(path).good(); }

std::vector<char> slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void spit(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

Image sample() {
    Image img = video::NewImage(37, 21);
    for (std::int64_t y = 0; y < img.H; y++)
        for (std::int64_t x = 0; x < img.W; x++)
            img.Set(x, y, {static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 11),
                           static_cast<std::uint8_t>(x ^ y), static_cast<std::uint8_t>(255 - x - y)});
    return img;
}

void expectSame(const Image& got, const Image& want) {
    ASSERT_EQ(got.W, want.W);
    ASSERT_EQ(got.H, want.H);
    EXPECT_EQ(got.X, 0);
    EXPECT_EQ(got.Y, 0);
    EXPECT_EQ(got.Stride, got.W * 4);
    for (std::int64_t y = 0; y < want.H; y++)
        for (std::int64_t x = 0; x < want.W; x++)
            ASSERT_EQ(got.Get(x, y), want.Get(want.X + x, want.Y + y)) << x << ", " << y;
}

TEST(PNG, RoundTripKeepsEveryByteAlphaIncluded) {
    const std::string path = tempPath("round.png");
    const Image img = sample();
    ASSERT_TRUE(video::WritePNG(path, img));
    Image back;
    ASSERT_TRUE(video::ReadPNG(path, back));
    expectSame(back, img);
    std::remove(path.c_str());
}

// Only the image's rectangle is written, whatever its origin and row gaps.
TEST(PNG, WritesTheRectangleOfAnOffsetImage) {
    const Image whole = sample();
    Image part;
    part.X = 5;
    part.Y = 3;
    part.W = 20;
    part.H = 10;
    part.Stride = whole.Stride;
    part.Pix.assign(whole.Pix.begin() + 3 * whole.Stride + 5 * 4, whole.Pix.end());
    const std::string path = tempPath("part.png");
    ASSERT_TRUE(video::WritePNG(path, part));
    Image back;
    ASSERT_TRUE(video::ReadPNG(path, back));
    expectSame(back, part);
    EXPECT_EQ(back.Get(0, 0), whole.Get(5, 3));
    std::remove(path.c_str());
}

TEST(PNG, WriteFailuresAreReported) {
    const std::string missingDir = tempPath("no_such_dir/x.png");
    EXPECT_FALSE(video::WritePNG(missingDir, sample()));
    EXPECT_FALSE(exists(missingDir));

    const std::string path = tempPath("empty.png");
    EXPECT_FALSE(video::WritePNG(path, Image{}));
    Image shortBuffer = sample();
    shortBuffer.Pix.resize(100);
    EXPECT_FALSE(video::WritePNG(path, shortBuffer));
    EXPECT_FALSE(exists(path));
}

#ifndef _WIN32
// A write that fails after the file was opened (cut short here by the file
// size limit, which stops root too) must not leave a partial picture behind.
TEST(PNG, AWriteCutShortLeavesNoFile) {
    const std::string path = tempPath("cut.png");
    std::remove(path.c_str());
    struct rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool ok = video::WritePNG(path, sample());
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(exists(path));
}
#endif

struct badFile {
    const char* Name;
    std::size_t Keep;  // bytes of a good file kept; 0 = not a PNG at all
};

TEST(PNG, ReadFailuresLeaveTheImageAlone) {
    const std::string good = tempPath("good.png");
    ASSERT_TRUE(video::WritePNG(good, sample()));
    const std::vector<char> bytes = slurp(good);
    ASSERT_GT(bytes.size(), 100u);
    const badFile cases[] = {
        {"signature only", 8},
        {"header cut short", 20},
        {"pixel data cut short", bytes.size() / 2},
        {"end chunk missing", bytes.size() - 12},
        {"not a PNG", 0},
    };
    for (const badFile& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = tempPath("bad.png");
        if (c.Keep == 0)
            spit(path, std::vector<char>(300, 'x'));
        else
            spit(path, std::vector<char>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(c.Keep)));
        Image out = video::NewImage(3, 2);
        out.Set(1, 1, {1, 2, 3, 4});
        const Image before = out;
        EXPECT_FALSE(video::ReadPNG(path, out));
        EXPECT_EQ(out.W, before.W);
        EXPECT_EQ(out.Pix, before.Pix);
        std::remove(path.c_str());
    }
    Image out;
    EXPECT_FALSE(video::ReadPNG(tempPath("does_not_exist.png"), out));
    std::remove(good.c_str());
}

// A 16-bit grey file, as an image editor might save a reference picture,
// comes back as opaque 8-bit RGBA.
TEST(PNG, ReadsOtherFormatsAsRGBA) {
    const std::string path = tempPath("grey16.png");
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, f);
        png_set_IHDR(png, info, 3, 1, 16, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        png_byte row[6] = {0x00, 0x00, 0x80, 0x00, 0xFF, 0xFF};  // big-endian samples
        png_write_row(png, row);
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
    }
    Image out;
    ASSERT_TRUE(video::ReadPNG(path, out));
    ASSERT_EQ(out.W, 3);
    ASSERT_EQ(out.H, 1);
    EXPECT_EQ(out.Get(0, 0), (RGBA{0, 0, 0, 255}));
    EXPECT_EQ(out.Get(1, 0), (RGBA{128, 128, 128, 255}));
    EXPECT_EQ(out.Get(2, 0), (RGBA{255, 255, 255, 255}));
    std::remove(path.c_str());
}

}  // namespace
