#pragma once
// settings.json and stats.json in the user's configuration directory: where
// they live, the settings record and its tolerant reading, and saving both
// files whole (see files/files.h).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "cabinet/bindings.h"
#include "cabinet/view.h"
#include "files/files.h"
#include "stats/stats.h"
#include "video/look.h"

namespace cabinet {

// The most frames the picture may run ahead of the machine.
inline constexpr std::int64_t MaxRunAhead = 3;

// The persisted cabinet settings, in the order they are written.
struct Settings {
    cabinet::View View = cabinet::View::Landscape;
    bool Plus = true;                   // QUELBAR+ panels on
    std::optional<std::int64_t> DSW0;   // absent: the board keeps its power-on switches
    // Written after the three above, so that a reader that knows only those
    // finds them where it always did and skips these.
    std::int64_t Volume = 100;          // percent, 0-100
    bool Mute = false;
    std::int64_t RunAhead = 0;          // frames, 0-MaxRunAhead
    // Initialised here as the members above are, so that a brace list may
    // stop after any member without the compiler asking for the rest.
    video::PictureStyle Style{};         // "Scale": "integer" or "fill", "CRT": the tube's look
    Bindings Controls{};                // "Controls": the player's keys and buttons, where not the defaults
    friend bool operator==(const Settings&, const Settings&) = default;
};

// The stored settings, or the defaults where the file is missing, unreadable
// or not JSON; a member of the wrong type, or out of its range (View 0-1,
// DSW0 0-255, Volume 0-100, RunAhead 0-3, Scale "integer" or "fill"), keeps its default alone and makes the file
// count as damaged. A null DSW0 stays absent.
//
// "Controls" holds a member for each control the player bound otherwise,
// {"Keys": [names], "Pads": [names]}, both optional. A control this version
// does not have, or that takes no bindings, is left out; a key or button
// name it does not know leaves that control at its defaults; bindings that
// put one key on two controls of a screen leave every control at its
// defaults. Each makes the file count as damaged (it is kept aside at the
// first save) and is told in Problems.
struct SettingsLoad {
    Settings Value;
    files::LoadResult Loaded;  // Missing, Read, or why the file is damaged
    std::string Problems;      // what of the controls could not be taken, "; " between; empty when all was
};
SettingsLoad ReadSettings(const std::filesystem::path& path, files::FileSystem& files = files::SystemFiles());
// The same, the settings only.
Settings LoadSettings(const std::filesystem::path& path);

// The file's text: the members in order (View, Plus, DSW0, Volume, Mute,
// RunAhead, Scale, CRT, Controls, the last only with a control not at its
// defaults),
// one per line indented by one space, no final line break. An absent DSW0 is
// written as null.
std::string EncodeSettings(const Settings& s);

// Creates the directory (0755, parents too) and replaces the file (0644).
// An empty path writes nothing and reports NoPath. With start, the file as
// read at start: a damaged one is first moved aside (see files::StartFile).
files::FileResult SaveSettings(const std::filesystem::path& path, const Settings& s,
                               files::FileSystem& files = files::SystemFiles());
files::FileResult SaveSettings(const std::filesystem::path& path, const Settings& s, files::StartFile& start,
                               files::FileSystem& files = files::SystemFiles(), const files::Tell& tell = {});

// The same for the statistics, only when t has unsaved changes (Dirty):
// they are added to what the file holds (see stats::AddToFile). A failure
// leaves them unsaved and Dirty set, so that the next call tries again.
files::FileResult SaveStats(const std::filesystem::path& path, stats::Tracker& t,
                            files::FileSystem& files = files::SystemFiles());

}  // namespace cabinet
