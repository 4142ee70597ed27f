#pragma once
// PNG files for the tests: the picture a program wrote, and pictures put in
// place for a program to read.
#include <filesystem>
#include <utility>

#include "support/file_bytes.h"
#include "video/png.h"

namespace testfs {

// The picture in the file into out; false, out left alone, when the file is
// missing or not a picture.
inline bool ReadPNG(const std::filesystem::path& p, video::Image& out) {
    video::PNGImage read = video::DecodePNG(ReadBytes(p));
    if (!read.Ok()) return false;
    out = std::move(read.Picture);
    return true;
}

// Writes img as a PNG file; false when it cannot be encoded or written.
inline bool WritePNG(const std::filesystem::path& p, const video::Image& img) {
    const video::PNGBytes png = video::EncodePNG(img);
    return png.Ok() && WriteBytes(p, png.Bytes);
}

}  // namespace testfs
