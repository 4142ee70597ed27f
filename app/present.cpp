#include "app/present.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace app {

Rect Place(const cabinet::Picture& p, std::int64_t w, std::int64_t h) {
    return {static_cast<std::int64_t>(std::floor(p.X)), static_cast<std::int64_t>(std::floor(p.Y)),
            std::llround(static_cast<double>(w) * p.Scale), std::llround(static_cast<double>(h) * p.Scale)};
}

bool SoftwareRenderer(std::string_view rendererName, std::string_view glRenderer) {
    if (rendererName == "software") return true;
    if (rendererName.substr(0, 6) != "opengl") return false;  // "opengl", "opengles2", ...
    constexpr std::array<std::string_view, 5> rasterisers{"llvmpipe", "softpipe", "Software Rasterizer", "SWR",
                                                          "GDI Generic"};
    return std::any_of(rasterisers.begin(), rasterisers.end(),
                       [&](std::string_view r) { return glRenderer.find(r) != std::string_view::npos; });
}

}  // namespace app
