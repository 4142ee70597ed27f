#pragma once
// Which way the SDL program presents its picture. Where the picture lands
// and its pixels are the picture's own (cabinet::Picture, cabinet::Painter),
// so that the user sees the same pixels whichever path runs.
#include <string_view>

namespace app {

// Whether a renderer draws on the processor: SDL's own software renderer, or
// OpenGL whose renderer string names a software rasteriser. There, drawing
// the window's pixels with the painter is much cheaper than going through the
// renderer.
[[nodiscard]] bool SoftwareRenderer(std::string_view rendererName, std::string_view glRenderer);

}  // namespace app
