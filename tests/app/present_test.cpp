/*
 * Runs pairs of renderer name and GL string through app::SoftwareRenderer: the name "software" is
 * enough by itself, while an OpenGL name is settled by the GL string.
 */
#include "app/present.h"

#include <gtest/gtest.h>

namespace {

TEST(SoftwareRenderer, Names) {
    struct rendererCase {
        const char* Name;
        const char* Renderer;
        const char* GL;
        bool Want;
    };
    // LLVM stands in the llvmpipe string and in the graphics card's, so that word alone must not
    // count as software.
    constexpr rendererCase cases[] = {
        {"SDL's software renderer", "software", "", true},
        {"OpenGL on llvmpipe", "opengl", "llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"OpenGL ES on softpipe", "opengles2", "softpipe", true},
        {"OpenGL on Windows' own", "opengl", "GDI Generic", true},
        {"OpenGL on a graphics card", "opengl", "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6)", false},
        {"Direct3D", "direct3d11", "", false},
        {"Metal", "metal", "", false},
    };
    for (const rendererCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(app::SoftwareRenderer(c.Renderer, c.GL), c.Want);
    }
}

}  // namespace
