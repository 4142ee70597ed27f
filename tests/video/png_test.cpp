#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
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

// Paths are UTF-8 on every platform, also outside the system's code page.
TEST(PNG, PathsAreUTF8) {
    const std::filesystem::path file = std::filesystem::path(testing::TempDir()) / u8"bild \u65e5\u672c.png";
    const std::u8string u8 = file.u8string();
    const std::string path(u8.begin(), u8.end());
    ASSERT_TRUE(video::WritePNG(path, sample()));
    Image back;
    ASSERT_TRUE(video::ReadPNG(path, back));
    expectSame(back, sample());
    std::filesystem::remove(file);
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

// Files the writer never makes, as an image editor might save a reference
// picture: each comes back as 8-bit RGBA. The files are put together here
// chunk by chunk from rows already filtered (filter byte first).
struct otherFormat {
    const char* Name;
    std::uint32_t W, H;
    std::uint8_t Depth, Type, Interlace;
    std::vector<std::uint8_t> Rows;
    std::vector<std::uint8_t> Palette;  // PLTE, when not empty
    std::vector<std::uint8_t> Trans;    // tRNS, when not empty
    std::vector<RGBA> Want;             // row by row
};

void chunk(std::vector<char>& out, const char* type, const std::vector<std::uint8_t>& data) {
    auto put32 = [&](std::uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>(v >> s));
    };
    put32(static_cast<std::uint32_t>(data.size()));
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put32(static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

std::vector<char> pngFile(const otherFormat& c) {
    std::vector<char> out = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    const std::vector<std::uint8_t> ihdr = {
        static_cast<std::uint8_t>(c.W >> 24), static_cast<std::uint8_t>(c.W >> 16), static_cast<std::uint8_t>(c.W >> 8),
        static_cast<std::uint8_t>(c.W),       static_cast<std::uint8_t>(c.H >> 24), static_cast<std::uint8_t>(c.H >> 16),
        static_cast<std::uint8_t>(c.H >> 8),  static_cast<std::uint8_t>(c.H),       c.Depth,
        c.Type,                               0,                                    0,
        c.Interlace};
    chunk(out, "IHDR", ihdr);
    if (!c.Palette.empty()) chunk(out, "PLTE", c.Palette);
    if (!c.Trans.empty()) chunk(out, "tRNS", c.Trans);
    uLongf n = compressBound(static_cast<uLong>(c.Rows.size()));
    std::vector<std::uint8_t> packed(n);
    compress(packed.data(), &n, c.Rows.data(), static_cast<uLong>(c.Rows.size()));
    packed.resize(n);
    chunk(out, "IDAT", packed);
    chunk(out, "tEXt", {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i'});  // an ancillary chunk is skipped
    chunk(out, "IEND", {});
    return out;
}

TEST(PNG, ReadsOtherFormatsAsRGBA) {
    constexpr RGBA black{0, 0, 0, 255}, white{255, 255, 255, 255};
    auto grey = [](std::uint8_t g) { return RGBA{g, g, g, 255}; };
    const std::vector<otherFormat> cases = {
        {"16-bit grey (big-endian samples)", 3, 1, 16, 0, 0, {0, 0x00, 0x00, 0x80, 0x00, 0xFF, 0xFF}, {}, {},
         {black, grey(128), white}},
        {"1-bit grey stretched to 0..255", 3, 1, 1, 0, 0, {0, 0b1010'0000}, {}, {}, {white, black, white}},
        {"4-bit grey with a transparent level", 2, 1, 4, 0, 0, {0, 0x5F}, {}, {0, 5}, {{85, 85, 85, 0}, white}},
        {"2-bit palette with partial transparency", 3, 1, 2, 3, 0, {0, 0b0001'1000},
         {10, 20, 30, 40, 50, 60, 70, 80, 90}, {0x11},
         {{10, 20, 30, 0x11}, {40, 50, 60, 255}, {70, 80, 90, 255}}},
        {"8-bit grey and alpha", 2, 1, 8, 4, 0, {0, 7, 8, 9, 10}, {}, {}, {{7, 7, 7, 8}, {9, 9, 9, 10}}},
        {"16-bit RGB with a transparent colour", 2, 1, 16, 2, 0,
         {0, 1, 0, 2, 0, 3, 0, 0xAA, 0, 0xBB, 0, 0xCC, 0}, {}, {1, 0, 2, 0, 3, 0},
         {{1, 2, 3, 0}, {0xAA, 0xBB, 0xCC, 255}}},
        {"16-bit RGBA", 1, 1, 16, 6, 0, {0, 1, 9, 2, 9, 3, 9, 4, 9}, {}, {}, {{1, 2, 3, 4}}},
        // 2 x 2 interlaced: (0,0) in the first pass, (1,0) in the sixth, row 1 in the seventh.
        {"interlaced grey", 2, 2, 8, 0, 1, {0, 10, 0, 20, 0, 30, 40}, {}, {}, {grey(10), grey(20), grey(30), grey(40)}},
        // The second row through each filter: pixels 10 20 / 30 50.
        {"Sub filter", 2, 2, 8, 0, 0, {0, 10, 20, 1, 30, 20}, {}, {}, {grey(10), grey(20), grey(30), grey(50)}},
        {"Up filter", 2, 2, 8, 0, 0, {0, 10, 20, 2, 20, 30}, {}, {}, {grey(10), grey(20), grey(30), grey(50)}},
        {"Average filter", 2, 2, 8, 0, 0, {0, 10, 20, 3, 25, 25}, {}, {}, {grey(10), grey(20), grey(30), grey(50)}},
        {"Paeth filter", 2, 2, 8, 0, 0, {0, 10, 20, 4, 20, 20}, {}, {}, {grey(10), grey(20), grey(30), grey(50)}},
    };
    const std::string path = tempPath("other.png");
    for (const otherFormat& c : cases) {
        SCOPED_TRACE(c.Name);
        spit(path, pngFile(c));
        Image out;
        ASSERT_TRUE(video::ReadPNG(path, out));
        ASSERT_EQ(out.W, c.W);
        ASSERT_EQ(out.H, c.H);
        for (std::uint32_t i = 0; i < c.W * c.H; i++) EXPECT_EQ(out.Get(i % c.W, i / c.W), c.Want[i]) << "pixel " << i;
    }
    std::remove(path.c_str());
}

// Files that are PNG on the surface but wrong inside.
TEST(PNG, ReadRefusesDamagedInsides) {
    const std::vector<std::uint8_t> rows = {0, 1, 2};
    const otherFormat good{"good", 2, 1, 8, 0, 0, rows, {}, {}, {}};
    struct damage {
        const char* Name;
        otherFormat File;
        std::ptrdiff_t Flip;  // a byte to change afterwards, from the end; 0: none
    };
    auto with = [&](auto f) {
        otherFormat c = good;
        f(c);
        return c;
    };
    const damage cases[] = {
        {"a wrong chunk checksum", good, 30},
        {"an unknown filter type", with([](otherFormat& c) { c.Rows[0] = 5; }), 0},
        {"fewer rows than the header says", with([](otherFormat& c) { c.H = 2; }), 0},
        {"more data than the header says", with([](otherFormat& c) { c.Rows.push_back(0); }), 0},
        {"a palette image without a palette", with([](otherFormat& c) { c.Type = 3; }), 0},
        {"a palette index beyond the palette",
         with([](otherFormat& c) {
             c.Type = 3;
             c.Palette = {1, 2, 3};
         }),
         0},
        {"a bit depth PNG does not have", with([](otherFormat& c) { c.Depth = 3; }), 0},
        {"wider than 8192 pixels", with([](otherFormat& c) { c.W = 8193; }), 0},
    };
    const std::string path = tempPath("damaged.png");
    for (const damage& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<char> bytes = pngFile(c.File);
        if (c.Flip != 0) bytes.end()[-c.Flip] ^= 0x01;
        spit(path, bytes);
        Image out;
        EXPECT_FALSE(video::ReadPNG(path, out));
        EXPECT_EQ(out.W, 0);
    }
    std::remove(path.c_str());
}

}  // namespace
