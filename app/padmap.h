#pragma once
// Gamepads SDL does not know by itself: the player's own mappings, in SDL's
// format, from gamecontrollerdb.txt in the configuration folder.
#include <filesystem>
#include <string>

namespace app {

// Adds the mappings of file to those SDL knows (the game controller
// subsystem must be up). Returns what happened, as one line for the log:
// how many mappings were taken, or why the file could not be; empty when
// there is no such file. Lines SDL cannot take are passed over.
[[nodiscard]] std::string AddPadMappings(const std::filesystem::path& file);

}  // namespace app
