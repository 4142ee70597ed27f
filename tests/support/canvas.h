#pragma once
// Canvases for drawing tests, painted beforehand in one colour, so that
// every pixel a drawing touched and every one it left alone shows.
#include <cstdint>

#include "video/image.h"

namespace testimg {

// What the compositor left; never a drawing colour.
inline constexpr video::RGBA Sentinel{1, 2, 3, 4};

// A w x h image all of colour c.
inline video::Image Filled(std::int64_t w, std::int64_t h, video::RGBA c = Sentinel) {
    video::Image img = video::NewImage(w, h);
    for (std::int64_t y = 0; y < h; y++)
        for (std::int64_t x = 0; x < w; x++) img.Set(x, y, c);
    return img;
}

}  // namespace testimg
