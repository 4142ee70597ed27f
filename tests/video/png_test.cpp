// The PNG encoder and decoder on bytes: round trips, the files other
// programs write, damaged files; and a picture through the files module, as
// the programs write and read theirs.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "files/files.h"
#include "video/png.h"

namespace {

using video::Image;
using video::PNGError;
using video::RGBA;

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
    const Image img = sample();
    const video::PNGBytes png = video::EncodePNG(img);
    ASSERT_TRUE(png.Ok());
    const video::PNGImage back = video::DecodePNG(png.Bytes);
    ASSERT_TRUE(back.Ok());
    expectSame(back.Picture, img);
    // The same image gives the same bytes.
    EXPECT_EQ(video::EncodePNG(img).Bytes, png.Bytes);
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
    const video::PNGImage back = video::DecodePNG(video::EncodePNG(part).Bytes);
    ASSERT_TRUE(back.Ok());
    expectSame(back.Picture, part);
    EXPECT_EQ(back.Picture.Get(0, 0), whole.Get(5, 3));
}

TEST(PNG, ImagesThatAreNotWholeAreRefused) {
    Image shortBuffer = sample();
    shortBuffer.Pix.resize(100);
    for (const Image& img : {Image{}, shortBuffer}) {
        const video::PNGBytes png = video::EncodePNG(img);
        EXPECT_EQ(png.Error, PNGError::Malformed);
        EXPECT_TRUE(png.Bytes.empty());
    }
}

// As the programs write and read their pictures: through the files module,
// under a UTF-8 name outside the system's code page; a folder that is not
// there fails the write and leaves nothing.
TEST(PNG, ToAFileAndBackThroughTheFilesModule) {
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / u8"quelbar_png \u65e5\u672c";
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / u8"bild \u65e5\u672c.png";
    const video::PNGBytes png = video::EncodePNG(sample());
    ASSERT_TRUE(png.Ok());
    ASSERT_TRUE(files::WriteFileAtomic(file, png.Bytes).Ok());
    const files::ReadResult read = files::ReadFileLimited(file, video::MaxPNGBytes);
    ASSERT_TRUE(read.Ok());
    const video::PNGImage back = video::DecodePNG(read.Text);
    ASSERT_TRUE(back.Ok());
    expectSame(back.Picture, sample());

    const std::filesystem::path missing = dir / "no_such_dir" / "x.png";
    EXPECT_FALSE(files::WriteFileAtomic(missing, png.Bytes).Ok());
    EXPECT_FALSE(std::filesystem::exists(missing));
    std::filesystem::remove_all(dir);
}

struct badFile {
    const char* Name;
    std::size_t Keep;  // bytes of a good file kept; 0 = not a PNG at all
    PNGError Want;
};

TEST(PNG, ReadFailuresGiveNoPicture) {
    const std::string bytes = video::EncodePNG(sample()).Bytes;
    ASSERT_GT(bytes.size(), 100u);
    const badFile cases[] = {
        {"nothing", 0, PNGError::NotPNG},
        {"half a signature", 4, PNGError::NotPNG},
        {"signature only", 8, PNGError::Damaged},
        {"header cut short", 20, PNGError::Damaged},
        {"pixel data cut short", bytes.size() / 2, PNGError::Damaged},
        {"end chunk missing", bytes.size() - 12, PNGError::Damaged},
    };
    for (const badFile& c : cases) {
        SCOPED_TRACE(c.Name);
        const video::PNGImage out = video::DecodePNG(std::string_view(bytes).substr(0, c.Keep));
        EXPECT_EQ(out.Error, c.Want);
        EXPECT_EQ(out.Picture.W, 0);
        EXPECT_TRUE(out.Picture.Pix.empty());
    }
    EXPECT_EQ(video::DecodePNG(std::string(300, 'x')).Error, PNGError::NotPNG);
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

void chunk(std::string& out, const char* type, const std::vector<std::uint8_t>& data) {
    auto put32 = [&](std::uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>(v >> s));
    };
    put32(static_cast<std::uint32_t>(data.size()));
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put32(static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

std::string pngFile(const otherFormat& c) {
    std::string out = "\x89PNG\r\n\x1a\n";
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
    for (const otherFormat& c : cases) {
        SCOPED_TRACE(c.Name);
        const video::PNGImage read = video::DecodePNG(pngFile(c));
        ASSERT_TRUE(read.Ok());
        const Image& out = read.Picture;
        ASSERT_EQ(out.W, c.W);
        ASSERT_EQ(out.H, c.H);
        for (std::uint32_t i = 0; i < c.W * c.H; i++) EXPECT_EQ(out.Get(i % c.W, i / c.W), c.Want[i]) << "pixel " << i;
    }
}

// Files that are PNG on the surface but wrong inside.
TEST(PNG, ReadRefusesDamagedInsides) {
    const std::vector<std::uint8_t> rows = {0, 1, 2};
    const otherFormat good{"good", 2, 1, 8, 0, 0, rows, {}, {}, {}};
    struct damage {
        const char* Name;
        otherFormat File;
        std::ptrdiff_t Flip;  // a byte to change afterwards, from the end; 0: none
        PNGError Want = PNGError::Damaged;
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
        {"wider than 8192 pixels", with([](otherFormat& c) { c.W = 8193; }), 0, PNGError::TooLarge},
    };
    for (const damage& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string bytes = pngFile(c.File);
        if (c.Flip != 0) bytes.end()[-c.Flip] ^= 0x01;
        const video::PNGImage out = video::DecodePNG(bytes);
        EXPECT_EQ(out.Error, c.Want);
        EXPECT_EQ(out.Picture.W, 0);
    }
}

// A critical chunk the reader does not know: the picture could depend on it.
TEST(PNG, ReadRefusesUnknownCriticalChunks) {
    otherFormat c{"good", 2, 1, 8, 0, 0, {0, 1, 2}, {}, {}, {}};
    std::string bytes = pngFile(c);
    std::string odd;
    chunk(odd, "ZZZZ", {1, 2, 3});
    bytes.insert(33, odd);  // after the signature and the header
    EXPECT_EQ(video::DecodePNG(bytes).Error, PNGError::Unsupported);
}



}  // namespace
