// soundwav: renders a script of timed sound-register writes to a 16-bit
// 48 kHz stereo WAV file, so that each effect and tune can be listened to.
//
//   soundwav SCRIPT OUT.wav
//
// Exit status: 0 done, 1 a file could not be read or written, 2 bad usage or
// a malformed script line.
#include <cstdio>
#include <cstddef>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "board/sound_script.h"
#include "board/wav.h"
#include "files/files.h"
#include "cli/cli.h"

namespace {

constexpr const char* program = "soundwav";
constexpr const char* usage =
    "usage: soundwav SCRIPT OUT.wav\n"
    "  SCRIPT lines: TIME A VALUE | TIME B VALUE | end TIME   (# starts a comment)\n"
    "  TIME in seconds of emulated time, VALUE 0-255 (decimal or 0x hexadecimal)\n"
    "  --help      this text (also -h)\n"
    "  --version   the program's version\n";

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> files;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (const auto rc = cli::Standard(program, a, usage)) return *rc;
        if (cli::IsOption(a)) return cli::Unknown(program, a, usage);
        files.push_back(a);
    }
    if (files.size() != 2) return cli::Fail(program, "needs a script and an output file", usage);
    const std::string& scriptPath = files[0];
    const std::string& outPath = files[1];

    // Ten minutes of writes, one every few milliseconds, is a few megabytes.
    constexpr std::size_t maxScriptBytes = std::size_t{64} << 20;
    const files::ReadResult text = files::ReadFileLimited(std::filesystem::path(scriptPath), maxScriptBytes);
    if (!text.Ok()) {
        std::cerr << "soundwav: cannot read " << scriptPath << "\n";
        return 1;
    }

    const board::SoundScriptParse parsed = board::ParseSoundScript(text.Text);
    if (!parsed.Ok()) {
        std::cerr << "soundwav: " << scriptPath << ":" << parsed.Line << ": " << parsed.Error << "\n";
        return 2;
    }

    // The sound runs at the rate the cabinet gives it for a 48000 Hz output,
    // and the samples are played at 48000 Hz: the emulated sound comes out
    // 1.7 % slow, exactly as in the cabinet.
    const std::vector<float> samples = board::RenderSoundScript(parsed.Script, board::ScriptRate);
    const board::WAVBytes wav = board::EncodeWAV(48000, samples);
    if (!wav.Ok()) {
        std::cerr << "soundwav: cannot write " << outPath << ": " << board::Describe(wav.Error) << "\n";
        return 1;
    }
    const files::FileResult written = files::WriteFileAtomic(
        outPath, std::string_view(reinterpret_cast<const char*>(wav.Bytes.data()), wav.Bytes.size()));
    if (!written.Ok()) {
        std::cerr << "soundwav: cannot write " << outPath << "\n";
        return 1;
    }
    std::cout << outPath << ": " << samples.size() / 2 << " sample frames, "
              << parsed.Script.Writes.size() << " register writes\n";
    return 0;
}
