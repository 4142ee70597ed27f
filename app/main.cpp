// The program: reads the command line, builds the cabinet and runs it in an
// SDL window at 60 ticks per second, or shows why the ROM set could not be
// used.
#include <string>
#include <vector>

#include "app/program.h"
#include "app/sdl_shell.h"
#include "places/places.h"
#include "cabinet/settings.h"

namespace {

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
    cabinet::Options opt;
    app::Pacing pacing = app::Pacing::Auto;
    cli::Parser args = app::CommandLine(opt, pacing);
    if (const auto rc = args.Answer(argc, argv)) return *rc;

    sdlSession sdl;
    // Without a display there is nothing to show, not even the ROM problem:
    // say so before anything is loaded or played.
    if (const cabinet::Outcome video = app::StartVideo(); !video.Ok()) {
        app::LogLine(video.Error);
        // The ROM-problem window cannot show either: what it would have said
        // goes to the log instead.
        const std::vector<std::string> paths = opt.Paths.empty() ? places::FindROMs() : opt.Paths;
        const assets::SetLoad loaded = assets::Load(paths);
        app::SayShort(loaded.Short);
        if (!loaded.Ok()) app::LogLine(places::ROMProblem(loaded, paths));
        return 1;
    }
    // The audio output outlives the cabinet that plays through it.
    app::SDLAudio audio;
    app::SDLShell shell;
    shell.SetPacing(pacing);
    // Mappings for pads SDL does not know, beside the settings.
    const std::filesystem::path config = opt.ConfigDir.empty() ? places::ConfigDir() : places::PathFromUTF8(opt.ConfigDir);
    if (!config.empty()) shell.SetPadMappings(config / "gamecontrollerdb.txt");
    return app::Play(opt, audio, shell);
}
