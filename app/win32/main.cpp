// quelbar.exe: reads the wide command line, builds the cabinet and runs it
// in a window at 60 ticks per second, or shows why the ROM set could not be
// used. A windowed program: --help and --version print to the console it
// was started from, if any.
#include "files/winapi.h"
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/win32/shell.h"
#include "app/win32/winmap.h"

namespace {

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

int runProgram(int argc, char** argv) {
    cabinet::Options opt;
    app::Pacing pacing = app::Pacing::Auto;
    cli::Parser args = app::CommandLine(opt, pacing);
    if (const auto rc = args.Answer(argc, argv)) return *rc;
    app::win32::BecomeDpiAware();
    // The audio output outlives the cabinet that plays through it.
    app::win32::WinAudio audio;
    app::win32::WinShell shell;
    shell.SetPacing(pacing);
    return app::Play(opt, audio, shell);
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
        status = runProgram(static_cast<int>(args.size()), argv.data());
    } catch (const std::exception& e) {
        app::LogLine(e.what());
    } catch (...) {
        app::LogLine("unexpected error");
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return status;
}
