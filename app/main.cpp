// The program: reads the command line, builds the cabinet and runs it in a
// window at 60 ticks per second, or shows why the ROM set could not be used.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <string>

#include "app/debugtext.h"
#include "app/sdl_shell.h"
#include "app/timing.h"
#include "cabinet/cabinet.h"
#include "cabinet/roms.h"
#include "cabinet/session.h"
#include "cli.h"
#include "video/image.h"

namespace {

// Writes one line to the standard error with the date and time in front;
// line breaks inside the text become spaces so that the entry stays one line.
void logLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    char stamp[32] = "";
    const std::time_t now = std::time(nullptr);
    if (const std::tm* t = std::localtime(&now)) std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", t);
    const std::string line = stamp + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

class cabinetApp final : public app::App {
public:
    cabinetApp(cabinet::Session& s, cabinet::Cabinet& c, app::TimingLog& log) : ses(s), cab(c), log(log) {}
    cabinet::Status Update(const cabinet::Input& in, cabinet::Window& win) override {
        if (!log.On()) return ses.Update(in, win);
        const auto t0 = std::chrono::steady_clock::now();
        const cabinet::Status s = ses.Update(in, win);
        const auto t1 = std::chrono::steady_clock::now();
        const cabinet::Ring::Losses lost = cab.ring->TakeLosses();
        log.Tick({tick++, std::chrono::duration_cast<std::chrono::microseconds>(t1 - t0).count(),
                  static_cast<std::int64_t>(cab.ring->Size() / 2), lost.Silence, lost.Trimmed, cab.b->Snd.rate});
        return s;
    }
    cabinet::Picture Draw(std::int64_t W, std::int64_t H) override { return ses.Draw(W, H); }
    void Drawn(std::int64_t drawUs, std::int64_t presentUs) override { log.Drawn(drawUs, presentUs); }

private:
    cabinet::Session& ses;
    cabinet::Cabinet& cab;
    app::TimingLog& log;
    std::int64_t tick = 0;
};

// The ROM-problem screen: the message with the way out at the bottom. It
// changes only when it closes, so it is drawn once and then only when the
// window asks for it.
class errApp final : public app::App {
public:
    explicit errApp(const std::string& msg) : img(app::MessageScreen(msg, "Press Escape to close")) {}

    cabinet::Status Update(const cabinet::Input& in, cabinet::Window&) override {
        return in.pressed(cabinet::Key::Escape) ? cabinet::Status::Quit : cabinet::Status::Continue;
    }

    cabinet::Picture Draw(std::int64_t W, std::int64_t H) override { return cabinet::Fit(img, W, H); }

private:
    video::Image img;
};

// Shows the ROM-problem window until Escape or until it is closed; the
// program then ends with status 1 whatever happened.
int showError(const std::string& msg) {
    logLine(msg);
    app::Shell shell;
    if (std::string err = shell.Open({"Quelbar - ROM problem", 960, 720, false}); !err.empty()) {
        logLine(err);
        return 1;
    }
    errApp ea(msg);
    try {
        if (app::RunResult r = shell.Run(ea, app::Pace::Events); !r.Ok()) logLine(r.Error);
    } catch (const std::exception& e) {
        logLine(e.what());
    } catch (...) {
        logLine("unexpected error");
    }
    return 1;
}

// SDL is shut down last, after every window and device is gone.
struct sdlSession {
    sdlSession() = default;
    sdlSession(const sdlSession&) = delete;
    sdlSession& operator=(const sdlSession&) = delete;
    ~sdlSession() { SDL_Quit(); }
};

}  // namespace

int main(int argc, char** argv) {
    // The command line is settled before SDL is touched: --help and --version
    // answer without a display or a sound device.
    const cabinet::CommandLine cmd = cabinet::ParseArgs(argc, argv);
    switch (cmd.Do) {
    case cabinet::Command::Help: return cli::Help(cabinet::Usage);
    case cabinet::Command::Version: return cli::Version("quelbar");
    case cabinet::Command::Bad: return cli::Fail("quelbar", cmd.Error, cabinet::Usage);
    case cabinet::Command::Run: break;
    }
    cabinet::Options opt = cmd.Opt;
    opt.HelpHint = true;

    sdlSession sdl;
    // Without a display there is nothing to show, not even the ROM problem:
    // say so before anything is loaded or played.
    if (std::string err = app::StartVideo(); !err.empty()) {
        logLine(err);
        // The ROM-problem window cannot show either: what it would have said
        // goes to the log instead.
        const std::vector<std::string> paths = opt.Paths.empty() ? cabinet::FindROMs() : opt.Paths;
        const assets::LoadResult loaded = assets::Load(paths);
        for (const assets::ShortEntry& e : loaded.Short)
            std::fprintf(stderr, "quelbar: %s\n", assets::ShortText(e).c_str());
        if (!loaded.Ok()) logLine(cabinet::romProblem(loaded, paths));
        return 1;
    }
    // The audio output outlives the cabinet that plays through it.
    app::Audio audio;
    cabinet::NewResult made = cabinet::New(opt, &audio);
    if (!made.Cab) {
        // The listing says "missing"; this says that a file of that name was there.
        for (const assets::ShortEntry& e : made.Short)
            std::fprintf(stderr, "quelbar: %s\n", assets::ShortText(e).c_str());
        return showError(made.Error);
    }
    if (!made.Notice.empty()) logLine(made.Notice);
    cabinet::Cabinet& cab = *made.Cab;
    cabinet::Session session;
    if (std::string err = session.Start(cab, opt); !err.empty()) {
        cab.Close();
        std::fprintf(stderr, "quelbar: %s\n", err.c_str());
        return 1;
    }

    app::TimingLog timing;
    if (!opt.TimingLog.empty()) {
        if (std::string err = timing.Open(opt.TimingLog); !err.empty()) {
            cab.Close();
            std::fprintf(stderr, "quelbar: %s\n", err.c_str());
            return 1;
        }
    }

    app::Shell shell;
    app::RunResult run;
    if (std::string err = shell.Open({"Quelbar", 1278, 720, true}); !err.empty()) {
        run.Error = err;
    } else {
        cabinetApp ca(session, cab, timing);
        try {
            run = shell.Run(ca);
        } catch (const std::exception& e) {
            run.Error = e.what();
        } catch (...) {
            run.Error = "unexpected error";
        }
    }
    // Audio stops and the files are saved however the run ended.
    if (std::string err = session.Close(); !err.empty()) logLine(err);
    if (std::string err = timing.Close(); !err.empty()) logLine(err);
    cab.Close();
    if (!run.Ok()) {
        logLine(run.Error);
        return 1;
    }
    return 0;
}
