// Arbitrary bytes as the board's part of a save state. A refused state
// leaves the board exactly as it was and says why; a taken one saves and
// loads again to the same bytes (nothing read is lost or changed on the
// way), and the board runs a frame from it without a fault.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "board/board.h"
#include "board/state.h"
#include "cabinet/romset.h"

namespace {

[[noreturn]] void fail(const char* why) {
    std::fprintf(stderr, "fuzz_board_state: %s\n", why);
    std::abort();
}

struct fixture {
    assets::ROMs roms;
    // A board as it is after a few frames of the mirror program: the state
    // every input is loaded over.
    std::vector<std::uint8_t> start;
    std::vector<std::uint8_t> a, c;  // saves, storage reused
    std::array<float, 8192> samples{};
    fixture() {
        const std::vector<std::uint8_t> prog = testrom::program();
        std::copy(prog.begin(), prog.end(), roms.Main.begin());
        board::Board b(roms);
        b.In0 = 0x5A;
        for (int i = 0; i < 3; i++) b.RunFrame();
        board::StateWriter w(start);
        board::SaveState(b, w);
    }
    board::Board fresh() const {
        board::Board b(roms);
        board::StateReader r(start);
        if (!board::LoadState(b, r)) fail("the fixture's own state does not load");
        return b;
    }
};

fixture& shared() {
    static fixture f;
    return f;
}

void save(const board::Board& b, std::vector<std::uint8_t>& out) {
    out.clear();
    board::StateWriter w(out);
    board::SaveState(b, w);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fixture& fx = shared();
    board::Board b = fx.fresh();
    board::StateReader r(std::span(data, size));
    if (!board::LoadState(b, r)) {
        if (r.Ok() || r.Error().empty()) fail("a refused state without a reason");
        save(b, fx.a);
        if (fx.a != fx.start) fail("a refused state changed the board");
        return 0;
    }

    save(b, fx.a);
    board::Board again = fx.fresh();
    board::StateReader back(fx.a);
    if (!board::LoadState(again, back)) fail("a state saved from a loaded one is refused");
    if (back.Left() != 0) fail("a saved state is longer than what loading it reads");
    save(again, fx.c);
    if (fx.c != fx.a) fail("save, load and save again give other bytes");

    b.RunFrame();
    for (std::size_t n; (n = b.DrainSamples(fx.samples)) > 0;) {
    }
    return 0;
}
