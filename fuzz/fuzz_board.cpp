// Arbitrary bytes as the program ROM: the board runs a few frames of
// whatever the processor makes of them. Nothing may crash or hit undefined
// behaviour, every frame must last exactly its cycle budget, and the sound
// section must produce only finite samples.
//
// Input layout: byte 0 the switch byte DSW0, bytes 1-3 the input byte In0 of
// each frame, the rest the program from address 0 (the unused tail stays 0,
// a run of NOPs). The other ROMs are a fixed pattern: only the renderer
// reads them.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "board/board.h"
#include "board/gfx.h"
#include "video/image.h"

namespace {

constexpr int frames = 3;
constexpr std::size_t header = 1 + frames;
// No instruction takes longer than a taken CALL: a frame may overrun its
// budget by less than that, and the overrun comes out of the next frame.
constexpr std::uint64_t longestInstruction = 18;

[[noreturn]] void fail(const char* why, unsigned long long a, unsigned long long b) {
    std::fprintf(stderr, "fuzz_board: %s (%llu, %llu)\n", why, a, b);
    std::abort();
}

struct fixture {
    assets::ROMs roms;
    board::Gfx gfx;
    video::Image img = video::NewImage(256, 208);
    std::array<float, 8192> samples{};
    fixture() {
        for (std::size_t i = 0; i < roms.BG.size(); i++) {
            roms.BG[i] = static_cast<std::uint8_t>(i * 37 + 11);
            roms.FG[i] = static_cast<std::uint8_t>(i * 91 + 5);
        }
        for (std::size_t i = 0; i < roms.PROM.size(); i++) roms.PROM[i] = static_cast<std::uint8_t>(i * 13);
        gfx = board::NewGfx(roms.BG, roms.FG, roms.PROM);
    }
};

fixture& shared() {
    static fixture f;
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < header) return -1;  // not worth keeping in the corpus
    fixture& fx = shared();
    fx.roms.Main.fill(0);
    std::copy_n(data + header, std::min(size - header, fx.roms.Main.size()), fx.roms.Main.begin());

    board::Board b(fx.roms);
    b.DSW0 = data[0];
    for (int f = 0; f < frames; f++) {
        b.In0 = data[1 + f];
        const std::uint64_t start = b.FrameStart;
        const std::uint64_t count = b.Frames;
        b.RunFrame();
        if (b.FrameStart - start != static_cast<std::uint64_t>(board::CyclesPerFrame))
            fail("the frame start moved by other than one frame", start, b.FrameStart);
        if (b.Frames != count + 1) fail("the frame counter did not advance by one", count, b.Frames);
        if (b.CPU.Cycles < b.FrameStart) fail("the processor stopped short of the frame's end", b.CPU.Cycles, b.FrameStart);
        if (b.CPU.Cycles - b.FrameStart >= longestInstruction)
            fail("the processor ran on past the frame's end", b.CPU.Cycles, b.FrameStart);
        if (b.Page > 1 || b.PalBank > 1) fail("a video register holds an impossible value", b.Page, b.PalBank);

        std::size_t drained = 0;
        for (std::size_t n; (n = b.DrainSamples(fx.samples)) > 0;) {
            drained += n;
            for (std::size_t i = 0; i < n; i++) {
                if (!std::isfinite(fx.samples[i])) fail("a sample is not finite", drained, i);
            }
        }
        // 48000 sample frames per emulated second, two channels.
        if (drained < 2 * 780 || drained > 2 * 790) fail("the frame's sound has the wrong length", drained, 0);
    }
    b.Render(fx.gfx, fx.img);
    return 0;
}
