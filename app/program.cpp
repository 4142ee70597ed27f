/*
 * Takes one session from the command line to the exit status. Play builds the cabinet, starts the
 * script session on it, opens the timing log if one is asked for and gives the shell a scene to
 * run. When no cabinet can be built, the shell runs a scene with the message instead. The scenes
 * run behind a guard that turns exceptions into error results, so the closing steps at the end of
 * Play are still reached.
 */
#include "app/program.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>

#include "app/debugtext.h"
#include "app/timing.h"
#include "script/session.h"
#include "video/image.h"

namespace app {
namespace {

constexpr const char* synopsis =
    "usage: quelbar [--classic] [--plus] [--run-ahead N] [--record FILE | --play FILE]\n"
    "               [--timing-log FILE] [--pacing refresh|clock] [ARCHIVE.zip...]\n";

// Passes the shell's calls on to the session and, while a log is open, measures each update. It
// holds references only, so the session, cabinet and log must outlive it.
class cabinetScene final : public Scene {
public:
    cabinetScene(script::Session& s, cabinet::Cabinet& c, TimingLog& log) : ses(s), cab(c), log(log) {}
    cabinet::Status Update(const cabinet::Input& in, cabinet::Window& win) override {
        // Without a log the tick skips the clock reads and leaves the audio levels untaken.
        if (!log.Logging()) return ses.Update(in, win);
        const auto t0 = std::chrono::steady_clock::now();
        const cabinet::Status s = ses.Update(in, win);
        const auto t1 = std::chrono::steady_clock::now();
        const cabinet::AudioLevels a = cab.TakeAudioLevels();
        // The count is taken before it goes up, so the first logged tick is number 0.
        log.Tick({ticksRun++, std::chrono::duration_cast<std::chrono::microseconds>(t1 - t0).count(), a.Fill, a.Silence,
                  a.Trimmed, a.Rate, inputAge});
        // An age belongs to one tick: back at -1, it is not repeated by a later tick for which
        // InputAge was not called.
        inputAge = -1;
        return s;
    }
    cabinet::Picture Draw(std::int64_t W, std::int64_t H) override { return ses.Draw(W, H); }
    void Drawn(const DrawTimes& t) override { log.Drawn(t); }
    void InputAge(std::int64_t us) override { inputAge = us; }
    void Paced(const char* how) override { log.Note("pacing", how); }

private:
    script::Session& ses;
    cabinet::Cabinet& cab;
    TimingLog& log;
    std::int64_t ticksRun = 0;
    std::int64_t inputAge = -1;  // of the input the coming tick takes
};

// The ROM-problem screen: the message with the way out at the bottom. It
// changes only when it closes, so it is drawn once and then only when the
// window asks for it.
class problemScene final : public Scene {
public:
    explicit problemScene(const std::string& msg) : img(MessageScreen(msg, "Press Escape to close")) {}

    cabinet::Status Update(const cabinet::Input& in, cabinet::Window&) override {
        return in.pressed(cabinet::Key::Escape) ? cabinet::Status::Quit : cabinet::Status::Continue;
    }

    cabinet::Picture Draw(std::int64_t W, std::int64_t H) override { return cabinet::Fit(img, W, H); }

private:
    video::Image img;
};

// Runs scene in the open shell; an exception ends the run as an error.
RunResult runGuarded(Shell& shell, Scene& scene, Pace pace) {
    try {
        return shell.Run(scene, pace);
    } catch (const std::exception& e) {
        return {e.what()};
    } catch (...) {
        return {"unexpected error"};
    }
}

// Shows the ROM-problem window until Escape or until it is closed; the
// program then ends with status 1 whatever happened.
int showProblem(Shell& shell, const std::string& msg) {
    // Logged before the window is tried, so the reason is on standard error even if the window
    // cannot open.
    LogLine(msg);
    if (const cabinet::Outcome opened = shell.Open({"Quelbar - ROM problem", 960, 720, false}); !opened.Ok()) {
        LogLine(opened.Error);
        return 1;
    }
    problemScene ps(msg);
    if (RunResult r = runGuarded(shell, ps, Pace::Events); !r.Ok()) LogLine(r.Error);
    return 1;
}

}  // namespace

// The parser's handler keeps a reference to pacing and writes it only when the arguments are
// parsed, so pacing must outlive the returned parser. Without --pacing the caller's value stays.
cli::Parser CommandLine(cabinet::Options& opt, Pacing& pacing) {
    cli::Parser p("quelbar", synopsis, 17);
    cli::CabinetOptions(p, opt,
                        "show the picture N frames ahead of the machine (0-3; F7 cycles it),\n"
                        "so that the game answers a key N frames sooner; kept in settings.json");
    p.File("--record", opt.Record,
           "write the session's input to FILE, tick by tick, so that\n"
           "quelbar --play or the headless runner replays it exactly");
    p.File("--play", opt.Play, "play a recording back in the window (Escape ends it)");
    p.Apart("--record", "--play");
    p.File("--timing-log", opt.TimingLog,
           "one line per tick: tick, microseconds of update, draw and\n"
           "present, the audio ring's fill, silence and trimmed frames, rate");
    p.Values("--pacing", "refresh|clock", 1, "--pacing takes refresh or clock",
             [&pacing](std::span<const std::string> v) {
                 // Any other word is refused before pacing is touched: "--pacing 60" returns false
                 // here and leaves the old value.
                 if (v[0] != "refresh" && v[0] != "clock") return false;
                 pacing = v[0] == "refresh" ? Pacing::Refresh : Pacing::Clock;
                 return true;
             },
             "refresh: one tick per refresh of the display, at any rate;\n"
             "clock: 60 ticks a second whatever the display (without it:\n"
             "per refresh within 2 % of 60 Hz, else the clock)");
    p.Footer("ARCHIVE.zip: the ROM set, in one or more ZIP archives; later archives replace\n"
             "files of earlier ones. Without one, quelbar.zip is looked for in the working\n"
             "directory, beside the program (also in its roms folder) and in the home directory.\n");
    return p;
}

void LogLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    // With a four-digit year the stamp takes 20 characters and a terminator, which fits in 32. If
    // the local time cannot be had it stays empty and the line goes out without one.
    char stamp[32] = "";
    const std::time_t now = std::time(nullptr);
    if (const std::tm* t = std::localtime(&now)) std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", t);
    const std::string line = stamp + text + "\n";
    // The finished line is written by length, not as a format string, so a percent sign in the
    // text comes out as it is.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void SayShort(const std::vector<assets::ShortEntry>& found) {
    for (const assets::ShortEntry& e : found) std::fprintf(stderr, "quelbar: %s\n", assets::ShortText(e).c_str());
}

int Play(cabinet::Options opt, cabinet::AudioOut& audio, Shell& shell) {
    opt.HelpHint = true;
    cabinet::NewResult made = cabinet::New(opt, &audio);
    // A null Cab is the sign of failure. The short ROM images are listed on standard error only;
    // the window shows Error.
    if (!made.Cab) {
        SayShort(made.Short);
        return showProblem(shell, made.Error);
    }
    // A notice does not stop the run; it is logged and the session starts as usual.
    if (!made.Notice.empty()) LogLine(made.Notice);
    cabinet::Cabinet& cab = *made.Cab;
    script::Session session;
    if (const cabinet::Outcome started = session.Start(cab, opt); !started.Ok()) {
        cab.Close();
        std::fprintf(stderr, "quelbar: %s\n", started.Error.c_str());
        return 1;
    }
    TimingLog timing;
    if (!opt.TimingLog.empty()) {
        if (const cabinet::Outcome opened = timing.Open(opt.TimingLog); !opened.Ok()) {
            cab.Close();
            std::fprintf(stderr, "quelbar: %s\n", opened.Error.c_str());
            return 1;
        }
        // The fill, silence and trimmed columns then stay at 0: nothing is
        // made to be thrown away.
        if (cab.Now().NoDevice) timing.Note("sound", "no device, frames run unheard");
    }
    // A failed open does not return here: it skips the loop, keeps its error in ended and goes
    // through the same closing steps as a finished run.
    RunResult ended = shell.Open({"Quelbar", cabinet::StartScreen.W, cabinet::StartScreen.H, true});
    if (ended.Ok()) {
        cabinetScene cs(session, cab, timing);
        ended = runGuarded(shell, cs, Pace::Ticks);
    }
    // Audio stops and the files are saved however the run ended.
    if (const cabinet::Outcome closed = session.Close(); !closed.Ok()) LogLine(closed.Error);
    // Errors on closing are logged but leave the status alone: a run that ended well still returns
    // 0 if the timing log fails to close.
    if (const cabinet::Outcome closed = timing.Close(); !closed.Ok()) LogLine(closed.Error);
    // Closed after the session, which was started on this cabinet.
    cab.Close();
    if (!ended.Ok()) {
        LogLine(ended.Error);
        return 1;
    }
    return 0;
}

}  // namespace app
