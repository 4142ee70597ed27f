// The cabinet without a window, as fast as it runs: scripted input in,
// pictures, sound and video RAM out. For tests, bug reports and measurement.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "board/wav.h"
#include "cabinet/cabinet.h"
#include "cabinet/controls.h"
#include "places/places.h"
#include "cli/parser.h"
#include "cli/progress.h"
#include "files/files.h"
#include "script/latency.h"
#include "script/run.h"
#include "script/script.h"
#include "script/soundfile.h"
#include "speed/speed.h"
#include "video/look.h"
#include "video/png.h"

namespace {

constexpr const char* program = "quelbar-run";
constexpr const char* synopsis =
    "usage: quelbar-run [--frames N] [--input FILE] [--png FILE] [--png-every K DIR] [--wav FILE]\n"
    "                   [--dump-ram FILE] [--load-state FILE] [--save-state FILE] [--config-dir DIR]\n"
    "                   [--size WxH [--scale MODE] [--crt]] [--classic] [--plus] [--run-ahead N]\n"
    "                   [--no-sound] [--latency KEY] [--draw] [--bench] ARCHIVE.zip...\n";

// Ticks run when neither --frames nor a script says how many.
constexpr std::int64_t defaultFrames = 600;
// Ticks of --bench's two runs without --frames.
constexpr std::int64_t benchFrames = 4800;
// The largest side of a picture composed with --size: the most a PNG
// reader of this project takes.
constexpr std::int64_t maxSide = 8192;

// What the command line asks for, besides the cabinet's own options.
struct request {
    std::int64_t Frames = 0, Every = 0;  // Frames 0: not given
    std::string Input, PNG, EveryDir, WAV, DumpRAM, LoadState, SaveState;
    std::optional<cabinet::Key> Latency;
    bool Draw = false, Bench = false, Silent = false;
    // The screen the pictures are composed for (0: the canvas as it is),
    // and how.
    std::int64_t W = 0, H = 0;
    bool ScaleGiven = false;
    video::PictureStyle Style;
};

// "WxH", each side a whole number from 1 to maxSide.
bool screenSize(std::string_view s, std::int64_t& w, std::int64_t& h) {
    const std::size_t x = s.find('x');
    if (x == std::string_view::npos) return false;
    std::int64_t a = 0, b = 0;
    if (!cli::Positive(s.substr(0, x), a) || !cli::Positive(s.substr(x + 1), b) || a > maxSide || b > maxSide)
        return false;
    w = a;
    h = b;
    return true;
}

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
    p.Values("--size", "WxH", 1, "--size takes WIDTHxHEIGHT, each from 1 to 8192 (1920x1080)",
             [&r](std::span<const std::string> v) { return screenSize(v[0], r.W, r.H); },
             "compose the pictures of --png and --png-every for a screen of W x H\n"
             "pixels, as a window of that size shows them (default: the canvas\n"
             "itself, 426x240 or 208x256)");
    p.Values("--scale", "MODE", 1, "--scale takes integer or fill",
             [&r](std::span<const std::string> v) {
                 const std::optional<video::Scaling> s = video::ScalingNamed(v[0]);
                 if (s) r.Style.Scale = *s;
                 r.ScaleGiven = true;
                 return s.has_value();
             },
             "with --size: integer, the largest whole factor that fits (the\n"
             "default), or fill, the largest factor, kept sharp");
    p.Flag("--crt", "", r.Style.CRT, "with --size: scanlines, an aperture grille and a glow, as a tube");
    p.File("--wav", r.WAV,
           "all the sound, 16-bit stereo at 48000 samples per second, written as\n"
           "the run goes; the file appears when the run has ended well");
    p.File("--dump-ram", r.DumpRAM, "the video RAM after the last tick");
    p.File("--load-state", r.LoadState, "start from a save state (F5 in the program, or --save-state)");
    p.File("--save-state", r.SaveState, "write a save state after the last tick");
    p.Folder("--config-dir", opt.ConfigDir,
             "read and write settings.json and stats.json in DIR; without it\n"
             "no settings or statistics file is read or written");
    cli::CabinetOptions(p, opt,
                        "the pictures written (--png, --png-every) and what --latency measures\n"
                        "come from a copy of the machine run N frames (0-3) ahead on the same\n"
                        "input, without sound; the sound, --dump-ram and --save-state stay the\n"
                        "machine's own (without it: 0, or what --config-dir's settings hold)");
    p.Flag("--no-sound", "", r.Silent,
           "run the frames without their sound (faster; the machine runs on the\n"
           "same, and no sound comes); not with --wav");
    p.Values("--latency", "KEY", 1, "--latency takes a key's script name (Left, Z, 1, ...)",
             [&r](std::span<const std::string> v) {
                 r.Latency = cabinet::KeyNamed(v[0]);
                 return r.Latency.has_value();
             },
             "after the run, the game's reaction time to KEY in frames: from the\n"
             "run's end, the first tick whose picture differs when KEY goes down,\n"
             "for the key going down 0 to 7 ticks later (with --run-ahead as given)");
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

// --bench without an archive: the ROM set the program would find, and the
// demo set where there is none, so that the measurement runs on any build.
void benchSet(cabinet::Options& opt) {
    if (!opt.Paths.empty() || !places::FindROMs().empty()) return;
    if (const std::string demo = places::DemoSet(); !demo.empty()) {
        opt.Paths = {demo};
        std::printf("no ROM set named or found: the demo set, %s\n", demo.c_str());
    }
}

// --bench: each run's real-time factor and the shares of its time, then
// the same runs without sound and without pictures.
int runBenchmark(cabinet::Options base, std::int64_t frames) {
    benchSet(base);
    const speed::Result r = speed::Measure(base, frames > 0 ? frames : benchFrames);
    std::fputs(speed::Report(r).c_str(), stdout);
    if (r.Ok()) return 0;
    std::fprintf(stderr, "%s\n", r.Error.c_str());
    return 1;
}

// --latency: the reaction time to a key from the state the run ended in.
int reportLatency(const cabinet::Options& opt, cabinet::Cabinet& cab, cabinet::Key key) {
    std::vector<std::uint8_t> state;
    cab.SaveState(state);
    std::printf("latency %s (run-ahead %lld), frames for the key going down 0-7 ticks after the run:",
                std::string(cabinet::NameOf(key)).c_str(), static_cast<long long>(cab.Now().RunAhead));
    for (std::int64_t at = 0; at < 8; at++) {
        cabinet::Options o = opt;
        o.RunAhead = cab.Now().RunAhead;
        const script::LatencyResult r = script::MeasureLatency(o, state, key, at);
        if (!r.Ok()) {
            std::printf("\n");
            std::fprintf(stderr, "%s: %s\n", program, r.Error.c_str());
            return 1;
        }
        if (r.Frames < 0) {
            std::printf(" none");
        } else {
            std::printf(" %lld", static_cast<long long>(r.Frames));
        }
    }
    std::printf("\n");
    return 0;
}

// The input script, parsed; an error is a sentence for the usage.
struct scriptRead {
    std::vector<script::Event> Events;
    std::string Error;
    std::int64_t Length = 0;  // the ticks it covers, its end line's included
};

scriptRead readScript(const std::string& path) {
    if (path.empty()) return {};
    script::FileResult read = script::Read(std::filesystem::path(path));
    if (!read.Unreadable.empty()) return {{}, "cannot read the input script " + path + " (" + read.Unreadable + ")"};
    script::Result& parsed = read.Script;
    if (!parsed.Ok()) return {{}, path + ": " + parsed.Error};
    // What there is still runs; whoever checks a result is told it may be short.
    if (const std::string cut = parsed.CutOff(); !cut.empty())
        std::fprintf(stderr, "%s: %s: %s\n", program, path.c_str(), cut.c_str());
    const std::int64_t length = parsed.Length();
    return {std::move(parsed.Events), {}, length};
}

// The ticks to run: as many as --frames says; else through the script's
// last line or its end line; else the default.
std::int64_t runLength(const request& req, const scriptRead& script) {
    if (req.Frames > 0) return req.Frames;
    if (script.Length > 0) return script.Length;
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

// One scripted run, in the order it goes: the state it starts from, the
// sound file, the ticks, and what is written after the last.
class scriptedRun {
public:
    scriptedRun(const request& req, script::Run& run) : req(req), run(run), cab(run.Cab()) {}

    // The state and the sound file it starts with; false (told) when either fails.
    bool Start() {
        if (!req.LoadState.empty()) {
            if (const cabinet::Outcome loaded = script::LoadStateFile(cab, std::filesystem::path(req.LoadState));
                !loaded.Ok())
                return told(loaded);
        }
        // The sound goes to its file as the run goes; the file is put in
        // place only after the last tick, so a run that fails leaves none.
        if (!req.WAV.empty()) {
            if (const cabinet::Outcome opened = wav.Open(std::filesystem::path(req.WAV), cab.SampleRate()); !opened.Ok())
                return told(opened);
        }
        return true;
    }

    // Runs up to frames ticks (the game may quit before); false (told) on a
    // failure.
    bool Ticks(std::int64_t frames, cli::Progress& progress) {
        bool ok = true;
        const script::Run::Stepped ran = run.Step(frames, [&](const script::TickReport& t) {
            progress.Tick(t.Ran);
            // The file converts each value exactly as the audio output does.
            if (!req.WAV.empty()) {
                if (const cabinet::Outcome added = wav.Add(t.Sound); !added.Ok()) return ok = told(added);
            }
            if (req.Every > 0 && t.Ran % req.Every == 0) {
                char name[32];
                std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(t.Ran));
                std::error_code ec;
                std::filesystem::create_directories(req.EveryDir, ec);
                return ok = picture((std::filesystem::path(req.EveryDir) / name).string(), *t.Drawn);
            }
            return true;
        });
        Ran = run.Ticks();
        if (!ran.Ok()) return told({ran.Error});
        return ok;
    }

    // The picture, the sound file, the RAM and the state after the last
    // tick; false (told) when any of them could not be written.
    bool Finish() {
        bool ok = true;
        if (!req.PNG.empty()) ok = picture(req.PNG, run.Draw()) && ok;
        if (!req.WAV.empty()) {
            if (const cabinet::Outcome closed = wav.Close(); !closed.Ok()) ok = told(closed);
        }
        if (!req.DumpRAM.empty()) {
            std::string ram;
            for (const auto& page : cab.Machine().VRAM) ram.append(bytesOf(page.data(), page.size()));
            ok = written(req.DumpRAM, files::WriteFileAtomic(std::filesystem::path(req.DumpRAM), ram)) && ok;
        }
        if (!req.SaveState.empty()) {
            std::vector<std::uint8_t> state;
            cab.SaveState(state);
            ok = written(req.SaveState, files::WriteFileAtomic(std::filesystem::path(req.SaveState),
                                                               bytesOf(state.data(), state.size()))) &&
                 ok;
        }
        return ok;
    }

    std::int64_t Ran = 0;  // ticks run

private:
    // The picture's name is UTF-8, as the cabinet's file names are.
    bool picture(const std::string& path, const cabinet::Picture& pic) {
        const video::PNGBytes png = video::EncodePNG(
            req.W > 0 ? painter.Paint(cabinet::Fit(*pic.Canvas, req.W, req.H, req.Style), req.W, req.H) : *pic.Canvas);
        if (!png.Ok()) {
            std::fprintf(stderr, "%s: cannot write %s: %s\n", program, path.c_str(),
                         std::string(video::Describe(png.Error)).c_str());
            return false;
        }
        return written(path, files::WriteFileAtomic(places::PathFromUTF8(path), png.Bytes));
    }
    static bool written(const std::string& path, const files::FileResult& r) {
        if (r.Ok()) return true;
        std::fprintf(stderr, "%s: cannot write %s: %s\n", program, path.c_str(), files::Reason(r).c_str());
        return false;
    }
    static bool told(const cabinet::Outcome& o) {
        std::fprintf(stderr, "%s: %s\n", program, o.Error.c_str());
        return false;
    }

    const request& req;
    script::Run& run;
    cabinet::Cabinet& cab;
    script::SoundFile wav;
    cabinet::Painter painter;  // the picture as a screen of --size shows it
};

// The run of a script, or the ROM problem on standard error. It draws
// every tick with --draw, else each picture --png-every writes (and every
// tick on a recording's screen).
std::unique_ptr<script::Run> openRun(cabinet::Options opt, const request& req, std::vector<script::Event> events) {
    // A scripted run must never change the player's settings or statistics:
    // it keeps files only in a folder named for it.
    opt.KeepFiles = !opt.ConfigDir.empty();
    const std::filesystem::path base = req.Input.empty() ? std::filesystem::path() : std::filesystem::path(req.Input).parent_path();
    script::Run::Made made = script::Run::New(opt, script::Replay(std::move(events), base), {req.Draw ? 1 : req.Every, true});
    if (!made.Ok()) {
        std::fprintf(stderr, "%s\n", made.Error.c_str());
        for (const assets::ShortEntry& e : made.Short)
            std::fprintf(stderr, "%s: %s\n", program, assets::ShortText(e).c_str());
    }
    return std::move(made.R);
}

}  // namespace

int main(int argc, char** argv) {
    request req;
    cabinet::Options opt;
    cli::Parser args = runnerCommandLine(req, opt);
    if (const auto rc = args.Answer(argc, argv)) return *rc;
    const auto refuse = [&args](const std::string& msg) { return cli::Fail(program, msg, args.Usage()); };
    if (req.Bench) return runBenchmark(opt, req.Frames);
    if (req.Silent && !req.WAV.empty()) return refuse("--no-sound and --wav ask for opposite things");
    if ((req.ScaleGiven || req.Style.CRT) && req.W == 0)
        return refuse("--scale and --crt compose the picture for a screen: give its --size WxH");
    opt.Heard = !req.Silent;

    scriptRead script = readScript(req.Input);
    if (!script.Error.empty()) return refuse(script.Error);
    const std::int64_t frames = runLength(req, script);
    const std::unique_ptr<script::Run> played = openRun(opt, req, std::move(script.Events));
    if (!played) return 1;
    cabinet::Cabinet* const cab = &played->Cab();
    // Refused before the run rather than after hours of it.
    if (!req.WAV.empty() && frames > wavTicks(cab->SampleRate())) {
        played->Close();
        return refuse("--wav holds the sound of at most " + std::to_string(wavTicks(cab->SampleRate())) +
                      " ticks (4 GiB), and the run has " + std::to_string(frames));
    }

    scriptedRun run(req, *played);
    if (!run.Start()) return 1;
    const auto start = std::chrono::steady_clock::now();
    cli::Progress progress(stderr, cli::Progress::Terminal(stderr), frames, board::FrameSeconds);
    if (!run.Ticks(frames, progress)) return 1;
    progress.Done();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int rc = run.Finish() ? 0 : 1;
    if (req.Latency && rc == 0) rc = reportLatency(opt, *cab, *req.Latency);
    played->Close();
    const double emulated = static_cast<double>(run.Ran) * board::FrameSeconds;
    std::printf("ticks %lld, emulated %.3f s, wall %.3f s, real-time factor %.1f\n", static_cast<long long>(run.Ran),
                emulated, wall, wall > 0 ? emulated / wall : 0.0);
    return rc;
}
