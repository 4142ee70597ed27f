/*
 * Decides from two names whether a renderer draws on the processor: "software" is enough by
 * itself, while an OpenGL renderer counts only if its driver string contains one of the listed
 * rasterisers.
 */
#include "app/present.h"

#include <algorithm>
#include <array>

namespace app {

bool SoftwareRenderer(std::string_view rendererName, std::string_view glRenderer) {
    if (rendererName == "software") return true;
    if (rendererName.substr(0, 6) != "opengl") return false;  // "opengl", "opengles2", ...
    constexpr std::array<std::string_view, 5> rasterisers{"llvmpipe", "softpipe", "Software Rasterizer", "SWR",
                                                          "GDI Generic"};
    return std::any_of(rasterisers.begin(), rasterisers.end(),
                       [&](std::string_view r) { return glRenderer.find(r) != std::string_view::npos; });
}

}  // namespace app
