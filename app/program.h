#pragma once
// The program quelbar, whichever platform's shell it runs in: its command
// line, its log, and the run from the ROM set to the end (the game in its
// window, or the window saying why the ROM set could not be used).
#include <string>
#include <vector>

#include "app/loop.h"
#include "assets/assets.h"
#include "cabinet/cabinet.h"
#include "cli/parser.h"

namespace app {

// The program's command line, writing into opt: the cabinet's options,
// --record FILE, --play FILE and --timing-log FILE; and --pacing into pacing.
[[nodiscard]] cli::Parser CommandLine(cabinet::Options& opt, Pacing& pacing);

// Writes one line to the standard error with the date and time in front;
// line breaks inside the text become spaces so that the entry stays one line.
void LogLine(std::string text);

// One line on standard error for each ROM image that was found but is too
// short: the listing of missing files alone would not say it was there.
void SayShort(const std::vector<assets::ShortEntry>& found);

// Builds the cabinet playing through audio and runs it in a window of
// shell until the player quits; when the ROM set cannot be used, the
// window says why instead. Returns the program's exit status.
[[nodiscard]] int Play(cabinet::Options opt, cabinet::AudioOut& audio, Shell& shell);

}  // namespace app
