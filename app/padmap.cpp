#include "app/padmap.h"

#include <SDL.h>

#include <system_error>

namespace app {

std::string AddPadMappings(const std::filesystem::path& file) {
    std::error_code ec;
    if (file.empty() || !std::filesystem::exists(file, ec)) return "";
    const std::string name = file.string();
    const int added = SDL_GameControllerAddMappingsFromFile(name.c_str());
    if (added < 0) return name + ": gamepad mappings not read: " + SDL_GetError();
    return name + ": " + std::to_string(added) + (added == 1 ? " gamepad mapping" : " gamepad mappings") + " added";
}

}  // namespace app
