#pragma once
// The image type every drawing module shares: 8-bit RGBA pixels with a
// rectangle and a row stride. Pixel (x, y) lives at byte offset
// (y - Y) * Stride + (x - X) * 4 of Pix.
#include <cstdint>
#include <vector>

namespace video {

struct RGBA {
    std::uint8_t R = 0, G = 0, B = 0, A = 0;
    friend constexpr bool operator==(RGBA, RGBA) = default;
};

struct Image {
    std::int64_t X = 0, Y = 0;  // top-left corner of the rectangle
    std::int64_t W = 0, H = 0;  // width and height in pixels
    std::int64_t Stride = 0;    // bytes from one row to the next
    std::vector<std::uint8_t> Pix;

    bool Contains(std::int64_t x, std::int64_t y) const {
        return x >= X && x < X + W && y >= Y && y < Y + H;
    }
    // True when Pix really holds the rectangle, so that every pixel inside
    // it may be addressed: what every drawing routine checks before it
    // writes without checking each pixel.
    bool Intact() const {
        if (W <= 0 || H <= 0 || Stride < W * 4) return false;
        const auto need = static_cast<std::uint64_t>((H - 1) * Stride + W * 4);
        return Pix.size() >= need;
    }
    // Pointer to pixel (x, y), which must lie inside the rectangle.
    std::uint8_t* At(std::int64_t x, std::int64_t y) { return Pix.data() + (y - Y) * Stride + (x - X) * 4; }
    const std::uint8_t* At(std::int64_t x, std::int64_t y) const {
        return Pix.data() + (y - Y) * Stride + (x - X) * 4;
    }
    RGBA Get(std::int64_t x, std::int64_t y) const {
        const std::uint8_t* p = At(x, y);
        return {p[0], p[1], p[2], p[3]};
    }
    void Set(std::int64_t x, std::int64_t y, RGBA c) {
        std::uint8_t* p = At(x, y);
        p[0] = c.R;
        p[1] = c.G;
        p[2] = c.B;
        p[3] = c.A;
    }
};

// A zeroed w x h image with its origin at (0, 0) and rows without gaps.
inline Image NewImage(std::int64_t w, std::int64_t h) {
    Image img;
    img.W = w;
    img.H = h;
    img.Stride = w * 4;
    img.Pix.assign(static_cast<std::size_t>(w * h * 4), 0);
    return img;
}

}  // namespace video
