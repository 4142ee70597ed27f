// quelbar.exe: reads the wide command line, builds the cabinet and runs it
// in a window at 60 ticks per second, or shows why the ROM set could not be
// used. A windowed program: --help and --version print to the console it
// was started from, if any.
#include "app/win32/winsys.h"
#include <objbase.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <exception>
#include <string>
#include <vector>

#include "app/debugtext.h"
#include "app/win32/shell.h"
#include "app/win32/winmap.h"
#include "cabinet/cabinet.h"
#include "cabinet/roms.h"
#include "cabinet/session.h"
#include "cli.h"
#include "video/image.h"

namespace {

using app::win32::App;

// A program of the windows subsystem starts without standard handles unless
// its parent passed them on (a redirection); the missing ones go to the
// console it was started from, if there is one.
void useParentConsole() {
    const bool out = GetStdHandle(STD_OUTPUT_HANDLE) != nullptr && GetStdHandle(STD_OUTPUT_HANDLE) != INVALID_HANDLE_VALUE;
    const bool err = GetStdHandle(STD_ERROR_HANDLE) != nullptr && GetStdHandle(STD_ERROR_HANDLE) != INVALID_HANDLE_VALUE;
    if ((out && err) || !AttachConsole(ATTACH_PARENT_PROCESS)) return;
    if (!out) (void)std::freopen("CONOUT$", "w", stdout);
    if (!err) (void)std::freopen("CONOUT$", "w", stderr);
}

// The command line as Windows keeps it, in UTF-16, turned into UTF-8
// arguments: an archive dropped on the program from a folder whose name is
// outside the code page arrives whole.
std::vector<std::string> arguments() {
    std::vector<std::string> args;
    int n = 0;
    wchar_t** w = CommandLineToArgvW(GetCommandLineW(), &n);
    if (!w) return {"quelbar"};
    for (int i = 0; i < n; i++) {
        const std::wstring_view a(w[i]);
        args.push_back(app::win32::Utf8(std::u16string(a.begin(), a.end())));
    }
    LocalFree(w);
    return args;
}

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

class cabinetApp final : public App {
public:
    explicit cabinetApp(cabinet::Session& s) : ses(s) {}
    cabinet::Status Update(const cabinet::Input& in, cabinet::Window& win) override { return ses.Update(in, win); }
    cabinet::Picture Draw(std::int64_t W, std::int64_t H) override { return ses.Draw(W, H); }

private:
    cabinet::Session& ses;
};

// The ROM-problem screen: drawn once, then only when the window asks.
class errApp final : public App {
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
    app::win32::Shell shell;
    if (std::string err = shell.Open({"Quelbar - ROM problem", 960, 720, false}); !err.empty()) {
        logLine(err);
        return 1;
    }
    errApp ea(msg);
    if (app::win32::RunResult r = shell.Run(ea, app::win32::Pace::Events); !r.Ok()) logLine(r.Error);
    return 1;
}

int run(int argc, char** argv) {
    const cabinet::CommandLine cmd = cabinet::ParseArgs(argc, argv);
    switch (cmd.Do) {
    case cabinet::Command::Help: return cli::Help(cabinet::Usage);
    case cabinet::Command::Version: return cli::Version("quelbar");
    case cabinet::Command::Bad: return cli::Fail("quelbar", cmd.Error, cabinet::Usage);
    case cabinet::Command::Run: break;
    }
    cabinet::Options opt = cmd.Opt;
    opt.HelpHint = true;
    app::win32::BecomeDpiAware();

    // The audio output outlives the cabinet that plays through it.
    app::win32::Audio audio;
    cabinet::NewResult made = cabinet::New(opt, &audio);
    if (!made.Cab) {
        for (const assets::ShortEntry& e : made.Short) std::fprintf(stderr, "quelbar: %s\n", assets::ShortText(e).c_str());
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
    app::win32::Shell shell;
    app::win32::RunResult result;
    if (std::string err = shell.Open({"Quelbar", 1278, 720, true}); !err.empty()) {
        result.Error = err;
    } else {
        cabinetApp ca(session);
        result = shell.Run(ca);
    }
    // Audio stops and the files are saved however the run ended.
    if (std::string err = session.Close(); !err.empty()) logLine(err);
    cab.Close();
    if (!result.Ok()) {
        logLine(result.Error);
        return 1;
    }
    return 0;
}

}  // namespace

int main() {
    useParentConsole();
    // The audio device's objects live in the multithreaded apartment.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    std::vector<std::string> args = arguments();
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int status = 1;
    try {
        status = run(static_cast<int>(args.size()), argv.data());
    } catch (const std::exception& e) {
        logLine(e.what());
    } catch (...) {
        logLine("unexpected error");
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return status;
}
