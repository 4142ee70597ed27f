// Arbitrary bytes as panel text: wrapping, measuring and drawing. Nothing
// may crash or read outside the text or the image, drawing stays inside the
// image, and wrapping loses nothing: every line fits or has no space it
// could have broken at, and the lines joined again by single spaces give
// back the text.
//
// Input layout: byte 0 the scale (1-3) and the position class, bytes 1-8
// the x and y offsets, bytes 9-10 the wrap width, the rest the text. The
// text is copied into a buffer of exactly its size so that the address
// sanitizer sees any read past its end.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dipui/draw.h"
#include "dipui/font.h"
#include "utf8/utf8.h"
#include "video/image.h"

namespace {

constexpr std::size_t header = 11;

[[noreturn]] void fail(const char* why, std::string_view text) {
    std::fprintf(stderr, "fuzz_text: %s (%zu bytes)\n", why, text.size());
    std::abort();
}

std::int32_t i32(const std::uint8_t* p) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; i++) v = v << 8 | p[i];
    return static_cast<std::int32_t>(v);
}

// Positions near the image, far outside it on either side, or anywhere a
// 32-bit offset reaches.
std::int64_t position(std::uint8_t cls, std::int32_t off) {
    switch (cls & 3) {
    case 0: return off % 64 - 16;
    case 1: return -(std::int64_t{1} << 40) + off;
    case 2: return (std::int64_t{1} << 40) + off;
    default: return off;
    }
}

// The image and the margin around it, which drawing must leave alone.
constexpr std::int64_t imgW = 40, imgH = 24, margin = 8;
constexpr std::uint8_t marginByte = 0xA5;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < header) return -1;
    const std::int64_t scale = 1 + data[0] % 3;
    const std::int64_t x = position(static_cast<std::uint8_t>(data[0] >> 2), i32(data + 1));
    const std::int64_t y = position(static_cast<std::uint8_t>(data[0] >> 4), i32(data + 5));
    const std::int64_t width = static_cast<std::int64_t>(data[9] << 8 | data[10]) - 64;

    const std::size_t n = size - header;
    const auto buf = std::make_unique<char[]>(n);
    if (n > 0) std::memcpy(buf.get(), data + header, n);
    const std::string_view text(buf.get(), n);

    // Width: 4n - 1 for n characters, never more than four pixels a byte.
    const std::int64_t w = dipui::TextWidth(text);
    if (n == 0 ? w != 0 : (w < 3 || w > 4 * static_cast<std::int64_t>(n) - 1 || (w + 1) % 4 != 0))
        fail("TextWidth is not 4n - 1", text);

    // Drawing into an image with a margin right of every row (a wider
    // stride) and rows below it: a write past the right or bottom edge lands
    // there; one past the left or top edge lands in the margin of the row
    // above or before the buffer, where the address sanitizer sees it.
    video::Image img;
    img.X = 3;
    img.Y = -2;
    img.W = imgW;
    img.H = imgH;
    img.Stride = (imgW + margin) * 4;
    img.Pix.assign(static_cast<std::size_t>(img.Stride * (imgH + margin)), marginByte);
    dipui::DrawText(img, x, y, text, {1, 2, 3, 4}, scale);
    for (std::int64_t row = 0; row < imgH + margin; row++) {
        for (std::int64_t col = 0; col < imgW + margin; col++) {
            if (row < imgH && col < imgW) continue;
            if (img.Pix[static_cast<std::size_t>(row * img.Stride + col * 4)] != marginByte)
                fail("DrawText wrote outside the image", text);
        }
    }

    // Wrapping: the joined lines are the text again, and a line is only
    // wider than the limit when it has no space to break at after its
    // first character.
    const std::vector<std::string> lines = dipui::wrap(text, width);
    if (lines.empty()) fail("wrap gave no line", text);
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); i++) {
        if (i > 0) joined += ' ';
        joined += lines[i];
        const std::string_view line = lines[i];
        if (dipui::TextWidth(line) > width) {
            // Too wide only when no break would have made it fit: its first
            // space (after the first character) already lies past the limit.
            std::size_t p = line.empty() ? 0 : utf8::Next(line, 0).Len;
            std::int64_t chars = 1;
            for (; p < line.size(); chars++) {
                const utf8::CodePoint cp = utf8::Next(line, p);
                if (cp.Code == U' ') break;
                p += cp.Len;
            }
            if (p < line.size() && 4 * chars - 1 <= width) fail("a line is too wide though it could break", text);
            if (i + 1 < lines.size()) fail("a line before the last is too wide", text);
        }
        if (i + 1 < lines.size() && line.empty()) fail("wrap made an empty line before the last", text);
    }
    if (joined != text) fail("the wrapped lines do not join back into the text", text);

    // The allocation-free wrapper gives the same lines as views into the text.
    dipui::Wrapper wr{text, width};
    std::size_t k = 0;
    for (std::string_view line; wr.Next(line); k++) {
        if (k >= lines.size() || line != lines[k]) fail("wrapper and wrap disagree", text);
        if (!line.empty() && (line.data() < text.data() || line.data() + line.size() > text.data() + text.size()))
            fail("a wrapped line points outside the text", text);
    }
    if (k != lines.size()) fail("wrapper gave fewer lines than wrap", text);
    return 0;
}
