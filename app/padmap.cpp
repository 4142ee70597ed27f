#include "app/padmap.h"

#include <SDL.h>

#include <system_error>

#include "files/files.h"

namespace app {

namespace {

// A mapping line is about 200 bytes; the largest collections hold a few
// thousand of them.
constexpr std::size_t maxBytes = 4 << 20;

}  // namespace

std::string AddPadMappings(const std::filesystem::path& file) {
    std::error_code ec;
    if (file.empty() || !std::filesystem::exists(file, ec)) return "";
    const std::string name = file.string();
    const std::string notRead = name + ": gamepad mappings not read: ";
    // Read here, within a limit, rather than by SDL, which takes whatever
    // size the file claims (a folder's among them) at its word.
    const files::ReadResult f = files::ReadFileLimited(file, maxBytes);
    if (f.Error == files::FileError::TooLarge) return notRead + "larger than 4 MiB";
    if (!f.Ok()) return notRead + files::Reason({f.Error, f.Code});
    SDL_RWops* rw = SDL_RWFromConstMem(f.Text.data(), static_cast<int>(f.Text.size()));
    if (!rw) return notRead + SDL_GetError();
    const int added = SDL_GameControllerAddMappingsFromRW(rw, 1);
    if (added < 0) return notRead + SDL_GetError();
    return name + ": " + std::to_string(added) + (added == 1 ? " gamepad mapping" : " gamepad mappings") + " added";
}

}  // namespace app
