#pragma once
// PNG pictures of the emulated screen, as bytes: the encoder gives the file's
// bytes and the decoder takes them, so that the files module writes and
// reads them as it does every other file (the whole file replaced in one
// step, reads with a limit). The headless runner, the screenshots, the
// tools and the tests go through these.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "video/image.h"

namespace video {

enum class PNGError : std::uint8_t {
    None,
    Malformed,    // encoding: the image is empty or its pixels do not match its size
    Compress,     // encoding: the compressor failed (out of memory)
    NotPNG,       // decoding: the bytes do not start as a PNG file does
    Damaged,      // decoding: a chunk, a checksum, the header or the pixel data is wrong or cut short
    Unsupported,  // decoding: a critical chunk this reader does not know
    TooLarge,     // decoding: wider or taller than 8192 pixels, or more memory than there is
};

struct [[nodiscard]] PNGBytes {
    PNGError Error = PNGError::None;
    std::string Bytes;  // the whole file; empty on failure
    bool Ok() const { return Error == PNGError::None; }
};

struct [[nodiscard]] PNGImage {
    PNGError Error = PNGError::None;
    Image Picture;  // empty on failure
    bool Ok() const { return Error == PNGError::None; }
};

// No picture this program reads comes near this; a larger file is not one
// of ours, and its readers refuse it before it is in memory.
inline constexpr std::size_t MaxPNGBytes = std::size_t{256} << 20;

// The image's rectangle as a PNG file of 8-bit RGBA, encoded the same way
// on every platform (the same image gives the same bytes).
PNGBytes EncodePNG(const Image& img);

// Any PNG (palette, grey, 16-bit, transparency and interlaced ones
// included; 16-bit samples keep their high byte) as 8-bit RGBA with its
// origin at (0, 0) and rows without gaps.
PNGImage DecodePNG(std::string_view bytes);

// What went wrong, in a few lower-case words for a message.
std::string_view Describe(PNGError e);

}  // namespace video
