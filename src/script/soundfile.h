#pragma once
// The sound of a run written to a WAV file as it is made (the headless
// runner's --wav): the samples go to the file tick by tick through a fixed
// buffer, so that a run of any length takes the same memory, and the file
// appears under its name only when the whole of it has been written.
#include <array>
#include <cstdint>
#include <filesystem>
#include <span>

#include "board/wav.h"
#include "cabinet/outcome.h"
#include "files/files.h"

namespace script {

class SoundFile {
public:
    // Starts the file at path for 16-bit stereo at sampleRate frames per
    // second. Nothing appears under path before Close.
    cabinet::Outcome Open(const std::filesystem::path& path, std::int64_t sampleRate,
                 files::FileSystem& files = files::SystemFiles());
    // Adds interleaved stereo values (left, right, ...), converted as the
    // audio output converts them.
    cabinet::Outcome Add(std::span<const float> interleavedStereo);
    // Moves all the sound waiting at from (the cabinet: anything with
    // TakeSound) into the file, as it was made: the headless runner's sound,
    // taken each tick before the cabinet's ring would trim any of it.
    template <class Source>
    cabinet::Outcome Take(Source& from) {
        for (;;) {
            const std::size_t n = from.TakeSound(floats);
            if (n == 0) return failed;
            if (const cabinet::Outcome r = Add(std::span<const float>(floats).first(n)); !r.Ok()) return r;
        }
    }
    // Completes the header and puts the file in place. A failure here or
    // earlier leaves no file under the name (but for a failed flush of the
    // folder after the rename, which is reported all the same).
    cabinet::Outcome Close();
    // Drops what was written; the name is left as it was.
    void Abort() { file.Abort(); }

    // Sample values written so far.
    std::uint64_t Values() const { return values; }

private:
    cabinet::Outcome failure(const files::FileResult& r);
    cabinet::Outcome failure(board::WAVError e);
    files::AtomicFile file;
    std::filesystem::path path;
    std::int64_t rate = 0;
    std::uint64_t values = 0;
    cabinet::Outcome failed;
    std::array<float, 4096> floats{};  // a stretch taken from the ring
    std::array<std::uint8_t, 8192> bytes{};
};

}  // namespace script
