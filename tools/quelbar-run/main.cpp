// The cabinet without a window, as fast as it runs: scripted input in,
// pictures, sound and video RAM out. For tests, bug reports and measurement.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "board/wav.h"
#include "cabinet/cabinet.h"
#include "cabinet/headless.h"
#include "cabinet/roms.h"
#include "cabinet/soundfile.h"
#include "cli/parser.h"
#include "files/files.h"
#include "video/png.h"

namespace {

constexpr const char* program = "quelbar-run";
constexpr const char* synopsis =
    "usage: quelbar-run [--frames N] [--input FILE] [--png FILE] [--png-every K DIR] [--wav FILE]\n"
    "                   [--dump-ram FILE] [--load-state FILE] [--save-state FILE] [--config-dir DIR]\n"
    "                   [--classic] [--plus] [--draw] [--bench] ARCHIVE.zip...\n";

// Ticks run when neither --frames nor a script says how many.
constexpr std::int64_t defaultFrames = 600;
// Ticks of --bench's two runs without --frames.
constexpr std::int64_t benchFrames = 4800;

// What the command line asks for, besides the cabinet's own options.
struct request {
    std::int64_t Frames = 0, Every = 0;  // Frames 0: not given
    std::string Input, PNG, EveryDir, WAV, DumpRAM, LoadState, SaveState;
    bool Draw = false, Bench = false;
};

cli::Parser runnerCommandLine(request& r, cabinet::Options& opt) {
    cli::Parser p(program, synopsis, 21);
    p.Values("--frames", "N", 1, "--frames takes a whole number above 0",
             [&r](std::span<const std::string> v) { return cli::Positive(v[0], r.Frames); },
             "ticks to run, one emulated frame each (default: through the last\n"
             "tick of the --input script, else 600; with --bench each run's ticks)");
    p.File("--input", r.Input,
           "scripted input, lines \"TICK key NAME down|up\", \"TICK pad NAME down|up\",\n"
           "\"TICK axis X|Y VALUE\", \"TICK mouse X Y\", \"TICK click\", \"TICK touch X Y\";\n"
           "a recording made by the program replays exactly");
    p.File("--png", r.PNG, "the picture after the last tick");
    p.Values("--png-every", "K DIR", 2, "--png-every takes a whole number above 0 and a folder",
             [&r](std::span<const std::string> v) {
                 r.EveryDir = v[1];
                 return cli::Positive(v[0], r.Every) && !r.EveryDir.empty();
             },
             "a picture every K ticks, as DIR/frame-NNNNNN.png");
    p.File("--wav", r.WAV,
           "all the sound, 16-bit stereo at 48000 samples per second, written as\n"
           "the run goes; the file appears when the run has ended well");
    p.File("--dump-ram", r.DumpRAM, "the video RAM after the last tick");
    p.File("--load-state", r.LoadState, "start from a save state (F5 in the program, or --save-state)");
    p.File("--save-state", r.SaveState, "write a save state after the last tick");
    p.Folder("--config-dir", opt.ConfigDir,
             "read and write settings.json and stats.json in DIR; without it\n"
             "no settings or statistics file is read or written");
    cli::CabinetOptions(p, opt);
    p.Flag("--draw", "", r.Draw,
           "compose the picture every tick, as the window does, so that the\n"
           "timing includes it");
    p.Flag("--bench", "", r.Bench,
           "run a built-in scripted game and the attract mode (4800 ticks each,\n"
           "drawing every tick) and print each one's real-time factor, without\n"
           "and with the drawing, and where the time goes; without an archive\n"
           "and with no quelbar.zip found, on the demo set");
    p.Footer("At the end it prints the ticks run, the emulated and the wall-clock seconds, and the\n"
             "real-time factor: emulated seconds per wall-clock second.\n");
    return p;
}

// The benchmark's game: a coin, a start, and play with moves, shots and the
// shield until the ships are lost (the sound busy all the while).
std::string benchGame() {
    std::string s = "30 key 5 down\n33 key 5 up\n60 key 1 down\n64 key 1 up\n";
    const char* moves[] = {"Left", "Right", "Right", "Left"};
    auto key = [&s](int t, const char* k, bool down) {
        s += std::to_string(t) + " key " + k + (down ? " down\n" : " up\n");
    };
    for (int t = 200, i = 0; t < 4700; t += 80, i++) {
        key(t, moves[i % 4], true);
        key(t + 37, moves[i % 4], false);
        key(t + 5, "Z", true);
        key(t + 7, "Z", false);
        key(t + 20, "Z", true);
        key(t + 22, "Z", false);
        if (i % 5 == 2) {
            key(t + 40, "X", true);
            key(t + 70, "X", false);
        }
    }
    return s;
}

// --bench without an archive: the ROM set the program would find, and the
// demo set where there is none, so that the measurement runs on any build.
void benchSet(cabinet::Options& opt) {
    if (!opt.Paths.empty() || !cabinet::FindROMs().empty()) return;
    if (const std::string demo = cabinet::DemoSet(); !demo.empty()) {
        opt.Paths = {demo};
        std::printf("no ROM set named or found: the demo set, %s\n", demo.c_str());
    }
}

// --bench: each run's real-time factor and the shares of its time.
int runBenchmark(cabinet::Options base, std::int64_t frames) {
    struct run {
        const char* Name;
        std::string Script;
    };
    const run runs[] = {{"game", benchGame()}, {"attract", ""}};
    const std::int64_t ticks = frames > 0 ? frames : benchFrames;
    benchSet(base);
    for (const run& r : runs) {
        cabinet::Options opt = base;
        opt.KeepFiles = false;
        auto made = cabinet::New(opt, nullptr);
        if (!made.Cab) {
            std::fprintf(stderr, "%s\n", made.Error.c_str());
            return 1;
        }
        cabinet::Cabinet& cab = *made.Cab;
        cabinet::Cabinet::Profile prof;
        cab.profile = &prof;
        cabinet::HeadlessWindow win;
        cabinet::ScriptPlayer player(cabinet::ParseScript(r.Script).Events);
        std::vector<float> sound(static_cast<std::size_t>(cab.sampleRate));  // more than the ring holds
        const auto start = std::chrono::steady_clock::now();
        for (std::int64_t t = 0; t < ticks; t++) {
            cab.Update(player.At(t), win);
            (void)cab.ring->Take(sound);
            const auto d0 = std::chrono::steady_clock::now();
            (void)cab.Draw(1278, 720);
            prof.Draw += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - d0).count();
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double emulated = static_cast<double>(ticks) * board::FrameSeconds;
        const double noDraw = wall - static_cast<double>(prof.Draw) * 1e-9;
        const auto pct = [&](std::int64_t ns) { return 100.0 * static_cast<double>(ns) * 1e-9 / wall; };
        const double other = 100.0 - pct(prof.CPU) - pct(prof.Sound) - pct(prof.Stats) - pct(prof.History) - pct(prof.Draw);
        std::printf("%s: %lld ticks, real-time factor %.1f without drawing, %.1f with it; processor %.1f %%, "
                    "sound %.1f %%, statistics and hand-over %.1f %%, rewind history %.1f %%, drawing %.1f %%, "
                    "the rest %.1f %%\n",
                    r.Name, static_cast<long long>(ticks), emulated / noDraw, emulated / wall, pct(prof.CPU),
                    pct(prof.Sound), pct(prof.Stats), pct(prof.History), pct(prof.Draw), other);
        cab.Close();
    }
    return 0;
}

// The input script, parsed; an error is a sentence for the usage.
struct scriptRead {
    std::vector<cabinet::ScriptEvent> Events;
    std::string Error;
};

scriptRead readScript(const std::string& path) {
    if (path.empty()) return {};
    // Scripts are small; a recording of hours of play is still far below this.
    constexpr std::size_t limit = std::size_t{256} << 20;
    const files::ReadResult read = files::ReadFileLimited(std::filesystem::path(path), limit);
    if (read.Error == files::FileError::TooLarge) return {{}, "the input script " + path + " is larger than 256 MiB"};
    if (!read.Ok()) return {{}, "cannot read the input script " + path};
    auto parsed = cabinet::ParseScript(read.Text);
    if (!parsed.Ok()) return {{}, path + ": " + parsed.Error};
    return {std::move(parsed.Events), {}};
}

// The ticks to run: as many as --frames says; else through the script's
// last line (the lines are in tick order); else the default.
std::int64_t runLength(const request& req, const std::vector<cabinet::ScriptEvent>& events) {
    if (req.Frames > 0) return req.Frames;
    if (!events.empty()) {
        const std::int64_t last = events.back().Tick;
        return last < std::numeric_limits<std::int64_t>::max() ? last + 1 : last;
    }
    return defaultFrames;
}

// The most ticks whose sound one WAV file holds: a tick yields a 60th of a
// second of samples, give or take a frame.
std::int64_t wavTicks(std::int64_t sampleRate) {
    const auto perTick = static_cast<std::uint64_t>(2 * (sampleRate / 60 + 2));
    return static_cast<std::int64_t>(board::WAVMaxValues / perTick);
}

// Bytes of a buffer as the files module takes them.
std::string_view bytesOf(const void* p, std::size_t n) { return {static_cast<const char*>(p), n}; }

}  // namespace

int main(int argc, char** argv) {
    request req;
    cabinet::Options opt;
    cli::Parser args = runnerCommandLine(req, opt);
    if (const auto rc = args.Answer(argc, argv)) return *rc;
    const auto refuse = [&args](const std::string& msg) { return cli::Fail(program, msg, args.Usage()); };

    if (req.Bench) return runBenchmark(opt, req.Frames);

    scriptRead script = readScript(req.Input);
    if (!script.Error.empty()) return refuse(script.Error);
    std::vector<cabinet::ScriptEvent> events = std::move(script.Events);
    const std::int64_t frames = runLength(req, events);

    // A scripted run must never change the player's settings or statistics:
    // it keeps files only in a folder named for it.
    opt.KeepFiles = !opt.ConfigDir.empty();
    auto made = cabinet::New(opt, nullptr);
    if (!made.Cab) {
        std::fprintf(stderr, "%s\n", made.Error.c_str());
        for (const assets::ShortEntry& e : made.Short)
            std::fprintf(stderr, "%s: %s\n", program, assets::ShortText(e).c_str());
        return 1;
    }
    cabinet::Cabinet& cab = *made.Cab;
    // Refused before the run rather than after hours of it.
    if (!req.WAV.empty() && frames > wavTicks(cab.sampleRate)) {
        cab.Close();
        return refuse("--wav holds the sound of at most " + std::to_string(wavTicks(cab.sampleRate)) +
                      " ticks (4 GiB), and the run has " + std::to_string(frames));
    }
    cabinet::HeadlessWindow win;
    if (!req.LoadState.empty()) {
        cabinet::ScriptEvent e;
        e.What = cabinet::ScriptEvent::State;
        e.Path = std::filesystem::absolute(req.LoadState).string();
        if (const cabinet::Outcome loaded = cabinet::ApplyScriptLine(cab, e, {}); !loaded.Ok()) {
            std::fprintf(stderr, "%s: %s\n", program, loaded.Error.c_str());
            return 1;
        }
    }
    // The sound goes to its file as the run goes; the file is put in place
    // only after the last tick, so a run that fails leaves none.
    cabinet::SoundFile wav;
    if (!req.WAV.empty()) {
        if (const cabinet::Outcome opened = wav.Open(std::filesystem::path(req.WAV), cab.sampleRate); !opened.Ok()) {
            std::fprintf(stderr, "%s: %s\n", program, opened.Error.c_str());
            return 1;
        }
    }
    // The lines of a recording that are not input: taken before their tick.
    std::vector<cabinet::ScriptEvent> lines;
    for (const auto& e : events)
        if (!e.input()) lines.push_back(e);
    std::size_t nextLine = 0;
    const std::filesystem::path base = req.Input.empty() ? std::filesystem::path() : std::filesystem::path(req.Input).parent_path();
    std::int64_t screenW = 1278, screenH = 720;
    bool screenGiven = false;  // a recording's screen: drawn every tick, so pointers map as they did
    cabinet::ScriptPlayer player(std::move(events));

    // The picture's name is UTF-8, as the cabinet's file names are.
    auto writePicture = [&](const std::string& path) {
        auto pic = cab.Draw(screenW, screenH);
        const video::PNGBytes png = video::EncodePNG(*pic.Canvas);
        if (!png.Ok() || !files::WriteFileAtomic(cabinet::PathFromUTF8(path), png.Bytes).Ok()) {
            std::fprintf(stderr, "quelbar-run: cannot write %s\n", path.c_str());
            return false;
        }
        return true;
    };

    const auto start = std::chrono::steady_clock::now();
    std::int64_t ran = 0;
    for (std::int64_t t = 0; t < frames; t++) {
        for (; nextLine < lines.size() && lines[nextLine].Tick <= t; nextLine++) {
            const cabinet::ScriptEvent& e = lines[nextLine];
            if (e.What == cabinet::ScriptEvent::Screen) {
                screenW = static_cast<std::int64_t>(e.X);
                screenH = static_cast<std::int64_t>(e.Y);
                screenGiven = true;
            } else if (const cabinet::Outcome applied = cabinet::ApplyScriptLine(cab, e, base); !applied.Ok()) {
                std::fprintf(stderr, "%s: %s\n", program, applied.Error.c_str());
                return 1;
            }
        }
        const auto status = cab.Update(player.At(t), win);
        ran++;
        if (!req.WAV.empty()) {
            // Taken every tick, before the ring would trim anything; the
            // file converts each value exactly as the audio output does.
            if (const cabinet::Outcome taken = wav.Take(*cab.ring); !taken.Ok()) {
                std::fprintf(stderr, "%s: %s\n", program, taken.Error.c_str());
                return 1;
            }
        }
        if (req.Every > 0 && (t + 1) % req.Every == 0) {
            char name[32];
            std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(t + 1));
            std::error_code ec;
            std::filesystem::create_directories(req.EveryDir, ec);
            if (!writePicture((std::filesystem::path(req.EveryDir) / name).string())) return 1;
        } else if (req.Draw || screenGiven) {
            (void)cab.Draw(screenW, screenH);
        }
        if (status == cabinet::Status::Quit) break;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    int rc = 0;
    if (!req.PNG.empty() && !writePicture(req.PNG)) rc = 1;
    if (!req.WAV.empty()) {
        if (const cabinet::Outcome closed = wav.Close(); !closed.Ok()) {
            std::fprintf(stderr, "%s: %s\n", program, closed.Error.c_str());
            rc = 1;
        }
    }
    if (!req.DumpRAM.empty()) {
        std::string ram;
        for (const auto& page : cab.b->VRAM) ram.append(bytesOf(page.data(), page.size()));
        if (!files::WriteFileAtomic(std::filesystem::path(req.DumpRAM), ram).Ok()) {
            std::fprintf(stderr, "quelbar-run: cannot write %s\n", req.DumpRAM.c_str());
            rc = 1;
        }
    }
    if (!req.SaveState.empty()) {
        std::vector<std::uint8_t> state;
        cab.SaveState(state);
        if (!files::WriteFileAtomic(std::filesystem::path(req.SaveState), bytesOf(state.data(), state.size())).Ok()) {
            std::fprintf(stderr, "quelbar-run: cannot write %s\n", req.SaveState.c_str());
            rc = 1;
        }
    }
    cab.Close();
    const double emulated = static_cast<double>(ran) * board::FrameSeconds;
    std::printf("ticks %lld, emulated %.3f s, wall %.3f s, real-time factor %.1f\n", static_cast<long long>(ran),
                emulated, wall, wall > 0 ? emulated / wall : 0.0);
    return rc;
}
