// Arbitrary bytes as a whole save state of the cabinet, on a cabinet built
// from the tests' small ROM set that keeps no files. A refused state changes
// nothing and says why; a taken one saves, loads and saves again to the same
// bytes, and the cabinet runs a tick and draws it without a fault.
//
// An input that starts with the state magic is taken as a whole file, to
// reach the header's checks. Anything else is a payload, given a correct
// header (version, length, checksum, this set's name) so that the fuzzer
// spends its time inside the payload rather than on the checksum.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "cabinet/cabinet.h"
#include "cabinet/headless.h"
#include "romset.h"

namespace {

[[noreturn]] void fail(const char* why) {
    std::fprintf(stderr, "fuzz_cabinet_state: %s\n", why);
    std::abort();
}

struct fixture {
    std::unique_ptr<cabinet::Cabinet> cab = fuzzio::NewCabinet();
    cabinet::HeadlessWindow win;
    std::vector<std::uint8_t> start;    // the state every input is loaded over
    std::vector<std::uint8_t> file;     // the input as a state file
    std::vector<std::uint8_t> a, b, c;  // saves, storage reused
    fixture() {
        // A credit and a started game, so that the tracker and the pad hold something.
        cabinet::Input in;
        in.NumPads = 1;
        for (int t = 0; t < 30; t++) {
            in.Pads[0].Buttons[static_cast<std::size_t>(cabinet::Pad::Back)] = t == 3;
            (void)cab->Update(in, win);
        }
        cab->SaveState(start);
    }
    // Back to the start: the state, and the toast, which a state does not
    // hold. (Nor the all-time counts: they only grow, and only the panels
    // show them.)
    void restore() {
        if (!cab->LoadState(start).Ok()) fail("the fixture's own state does not load");
        cab->Say("");
    }
    // The ROM set's name, as the fixture's own state gives it.
    std::uint32_t romID() const {
        return static_cast<std::uint32_t>(start[20]) | static_cast<std::uint32_t>(start[21]) << 8 |
               static_cast<std::uint32_t>(start[22]) << 16 | static_cast<std::uint32_t>(start[23]) << 24;
    }
};

fixture& shared() {
    static fixture f;
    return f;
}

void put32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
    for (std::size_t k = 0; k < 4; k++) v[at + k] = static_cast<std::uint8_t>(x >> (8 * k));
}

// A state file holding payload, with a header that passes every check.
void wrap(std::span<const std::uint8_t> payload, std::uint32_t romID, std::vector<std::uint8_t>& out) {
    out.assign(cabinet::StateHeaderSize, 0);
    std::copy(cabinet::StateMagic.begin(), cabinet::StateMagic.end(), out.begin());
    out.insert(out.end(), payload.begin(), payload.end());
    put32(out, 8, cabinet::StateVersion);
    put32(out, 12, static_cast<std::uint32_t>(payload.size()));
    put32(out, 16, static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), payload.data(), static_cast<uInt>(payload.size()))));
    put32(out, 20, romID);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > cabinet::StateMaxPayload) return -1;
    fixture& fx = shared();
    cabinet::Cabinet& cab = *fx.cab;
    fx.restore();

    const std::span<const std::uint8_t> in(data, size);
    if (size >= cabinet::StateMagic.size() && std::equal(cabinet::StateMagic.begin(), cabinet::StateMagic.end(), data)) {
        fx.file.assign(in.begin(), in.end());
    } else {
        wrap(in, fx.romID(), fx.file);
    }

    cab.SaveState(fx.a);
    const cabinet::StateResult r = cab.LoadState(fx.file);
    if (!r.Ok()) {
        cab.SaveState(fx.b);
        if (fx.b != fx.a) fail("a refused state changed the cabinet");
        return 0;
    }

    cab.SaveState(fx.b);
    if (!cab.LoadState(fx.b).Ok()) fail("a state saved from a loaded one is refused");
    cab.SaveState(fx.c);
    if (fx.c != fx.b) fail("save, load and save again give other bytes");

    (void)cab.Update(cabinet::Input{}, fx.win);
    (void)cab.Draw(426, 240);
    return 0;
}
