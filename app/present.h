#pragma once
// The device-independent half of presenting a picture: where it lands in
// whole device pixels, and (from the video module) a nearest-pixel scaler
// into 32-bit pixels for the paths that draw the window themselves. Every
// presentation path uses Place, so that the user sees the same pixels
// whichever one runs.
#include <cstdint>
#include <string_view>

#include "cabinet/platform.h"
#include "video/look.h"

namespace app {

using video::Rect;

// The device pixels a picture of a w x h canvas covers: its top left corner
// rounded down, its size rounded to the nearest pixel.
[[nodiscard]] Rect Place(const cabinet::Picture& p, std::int64_t w, std::int64_t h);

// The destination's pixel format and pixels, and the nearest-pixel scaler,
// are the video module's (video/look.h), where the picture's other looks are.
using video::PixelFormat;
using video::Scale;
using video::Target;

// Whether a renderer draws on the processor: SDL's own software renderer, or
// OpenGL whose renderer string names a software rasteriser. There, drawing
// the window's pixels with Scale is much cheaper than going through the
// renderer.
[[nodiscard]] bool SoftwareRenderer(std::string_view rendererName, std::string_view glRenderer);

}  // namespace app
