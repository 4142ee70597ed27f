#pragma once
// PNG files for pictures of the emulated screen: the headless runner, the
// tools and the tests write their canvases with these.
#include <string>

#include "video/image.h"

namespace video {

// Writes the image's rectangle to path (UTF-8) as 8-bit RGBA, encoded the
// same way on every platform (the same image gives the same bytes). Returns
// false, leaving no file behind, when the image is malformed or the file
// cannot be written.
[[nodiscard]] bool WritePNG(const std::string& path, const Image& img);

// Reads any PNG (palette, grey, 16-bit, transparency and interlaced ones
// included; 16-bit samples keep their high byte) into out
// as 8-bit RGBA with its origin at (0, 0) and rows without gaps. Images wider
// or taller than 8192 pixels are refused. On failure returns false and leaves
// out unchanged.
[[nodiscard]] bool ReadPNG(const std::string& path, Image& out);

}  // namespace video
