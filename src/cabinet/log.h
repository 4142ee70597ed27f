#pragma once
// Where the cabinet's messages go. The host decides: the desktop programs
// and the runner write them to standard error, the page to the browser's
// console, the libretro core to its front end's log. A message is one line
// without its line break; it is told on the thread that runs the ticks.
#include <cstdint>
#include <functional>
#include <string_view>

namespace cabinet {

enum class LogLevel : std::uint8_t { Info, Warning, Error };

using LogSink = std::function<void(LogLevel level, std::string_view text)>;

// "quelbar: TEXT" and a line break on standard error: the sink of a
// cabinet whose host gives none.
void LogToStandardError(LogLevel level, std::string_view text);

}  // namespace cabinet
