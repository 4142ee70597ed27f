// Writes the seed corpora of the targets whose inputs are save states:
// real states of real runs, so that the fuzzer starts deep inside them.
// Run by hand when the state's layout changes; the output is checked in
// (make_corpus.py writes the other targets' seeds):
//   build-fuzz/fuzz/fuzz_seeds fuzz/corpus
//
//   fuzz_board_state    the board of each fuzz_board seed's program, a few
//                       frames in and later
//   fuzz_cabinet_state  the cabinet on the tests' small ROM set: payloads
//                       (the target gives them their header), and one
//                       whole file
//   fuzz_libretro       answers to the options and a state file, in the
//                       target's layout
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/state.h"
#include "cabinet/cabinet.h"
#include "cabinet/headless.h"
#include "romset.h"
#include "support/file_bytes.h"

namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;

bool write(const fs::path& dir, const std::string& name, const bytes& b) {
    const bool ok = testfs::WriteBytes(dir / name, b);
    if (!ok) std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", (dir / name).c_str());
    return ok;
}

bytes read(const fs::path& p) { return testfs::ReadByteValues(p); }

// A fresh folder for one target's seeds.
fs::path folder(const fs::path& corpus, const char* target) {
    const fs::path d = corpus / target;
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

bool boardStates(const fs::path& corpus) {
    const fs::path out = folder(corpus, "fuzz_board_state");
    bool ok = true;
    // fuzz_board's seeds: the switch byte, the input byte of three frames, the program.
    std::vector<fs::path> programs;
    for (const auto& e : fs::directory_iterator(corpus / "fuzz_board")) programs.push_back(e.path());
    std::sort(programs.begin(), programs.end());
    for (const fs::path& p : programs) {
        const bytes seed = read(p);
        if (seed.size() < 4) continue;
        assets::ROMs roms;
        std::copy_n(seed.begin() + 4, std::min(seed.size() - 4, roms.Main.size()), roms.Main.begin());
        board::Board b(roms);
        b.DSW0 = seed[0];
        std::vector<float> samples(8192);
        for (int f = 1; f <= 40; f++) {
            b.In0 = seed[1 + static_cast<std::size_t>(f % 3)];
            b.RunFrame();
            // The cabinet takes each frame's sound before its state; the
            // early seed keeps one frame's sound waiting.
            if (f != 2) {
                while (b.DrainSamples(samples) > 0) {
                }
            }
            if (f != 2 && f != 40) continue;
            bytes s;
            board::StateWriter w(s);
            board::SaveState(b, w);
            ok = write(out, p.stem().string() + "-" + std::to_string(f) + ".state", s) && ok;
        }
    }
    return ok;
}

// Cabinet states along a short session on the tests' set: a coin and a
// start from the pad, a few moves and shots, and the switch screen opened
// with its focus moved.
struct session {
    std::unique_ptr<cabinet::Cabinet> cab = fuzzio::NewCabinet();
    cabinet::HeadlessWindow win;
    std::int64_t tick = 0;
    void run(std::int64_t until, std::initializer_list<cabinet::Pad> held = {}) {
        cabinet::Input in;
        in.NumPads = 1;
        for (const cabinet::Pad p : held) in.Pads[0].Buttons[static_cast<std::size_t>(p)] = true;
        for (; tick < until; tick++) (void)cab->Update(in, win);
    }
    bytes state() const {
        bytes s;
        cab->SaveState(s);
        return s;
    }
};

bytes payload(const bytes& file) { return bytes(file.begin() + cabinet::StateHeaderSize, file.end()); }

bytes libretroSeed(std::uint8_t flags, const std::string& answers, const bytes& file) {
    bytes s{flags, static_cast<std::uint8_t>(answers.size())};
    s.insert(s.end(), answers.begin(), answers.end());
    s.insert(s.end(), file.begin(), file.end());
    return s;
}

bool cabinetStates(const fs::path& corpus) {
    const fs::path out = folder(corpus, "fuzz_cabinet_state");
    const fs::path lr = folder(corpus, "fuzz_libretro");
    using cabinet::Pad;
    session s;
    s.run(5);
    const bytes title = s.state();
    s.run(8, {Pad::Back});
    s.run(20);
    s.run(24, {Pad::Start});
    s.run(60, {Pad::Left, Pad::A});
    const bytes playing = s.state();
    s.run(62, {Pad::LS});
    s.run(64);
    s.run(66, {Pad::Down});
    s.run(70);
    const bytes switches = s.state();

    bool ok = write(out, "title.payload", payload(title));
    ok = write(out, "playing.payload", payload(playing)) && ok;
    ok = write(out, "switches.payload", payload(switches)) && ok;
    ok = write(out, "playing.state", playing) && ok;

    ok = write(lr, "defaults.bin", libretroSeed(1, "", playing)) && ok;
    ok = write(lr, "classic-five-lives.bin", libretroSeed(5, "quelbar_view=classic\nquelbar_lives=5\n", title)) && ok;
    ok = write(lr, "panels-off-coinage-padded.bin",
               libretroSeed(7, "quelbar_panels=off\nquelbar_coinage=2 COINS 1 CREDIT\n", switches)) &&
         ok;
    ok = write(lr, "odd-answers.bin",
               libretroSeed(0, "quelbar_view=sideways\nquelbar_lives=99\nquelbar_bonus_life=6K 60K\nother=1\n", playing)) &&
         ok;
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds CORPUS_FOLDER   (fuzz/corpus)\n");
        return 2;
    }
    const fs::path corpus = argv[1];
    if (!fs::is_directory(corpus / "fuzz_board")) {
        std::fprintf(stderr, "fuzz_seeds: %s has no fuzz_board seeds (run make_corpus.py first)\n", argv[1]);
        return 1;
    }
    const bool ok = boardStates(corpus) && cabinetStates(corpus);
    return ok ? 0 : 1;
}
