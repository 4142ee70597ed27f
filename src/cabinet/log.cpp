#include "cabinet/log.h"

#include <cstdio>
#include <string>

namespace cabinet {

void LogToStandardError(LogLevel, std::string_view text) {
    // One write for the whole line, so that lines from two threads never mix.
    std::string line = "quelbar: ";
    line += text;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace cabinet
