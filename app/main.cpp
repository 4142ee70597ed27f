// The program: reads the command line, builds the cabinet and runs it in a
// window at 60 ticks per second, or shows why the ROM set could not be used.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <exception>
#include <string>

#include "app/debugtext.h"
#include "app/sdl_shell.h"
#include "cabinet/cabinet.h"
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
    explicit cabinetApp(cabinet::Cabinet& c) : cab(c) {}
    cabinet::Status Update(const cabinet::Input& in, cabinet::Window& win) override { return cab.Update(in, win); }
    cabinet::Picture Draw(std::int64_t W, std::int64_t H) override { return cab.Draw(W, H); }

private:
    cabinet::Cabinet& cab;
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
    sdlSession session;
    const cabinet::Options opt = cabinet::ParseArgs(argc, argv);
    // Without a display there is nothing to show, not even the ROM problem:
    // say so before anything is loaded or played.
    if (std::string err = app::StartVideo(); !err.empty()) {
        logLine(err);
        return 1;
    }
    // The audio output outlives the cabinet that plays through it.
    app::Audio audio;
    cabinet::NewResult made = cabinet::New(opt, &audio);
    if (!made.Cab) return showError(made.Error);
    if (!made.Notice.empty()) logLine(made.Notice);
    cabinet::Cabinet& cab = *made.Cab;

    app::Shell shell;
    app::RunResult run;
    if (std::string err = shell.Open({"Quelbar", 1278, 720, true}); !err.empty()) {
        run.Error = err;
    } else {
        cabinetApp ca(cab);
        try {
            run = shell.Run(ca);
        } catch (const std::exception& e) {
            run.Error = e.what();
        } catch (...) {
            run.Error = "unexpected error";
        }
    }
    // Audio stops and the files are saved however the run ended.
    cab.Close();
    if (!run.Ok()) {
        logLine(run.Error);
        return 1;
    }
    return 0;
}
