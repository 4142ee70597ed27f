/*
 * Streams 16-bit stereo samples into a WAV file whose length is known only at the end. Open writes
 * a header for zero samples, Add converts and appends, and Close writes the final header over the
 * first and commits the file. The first failure aborts the file and is remembered, so later Add
 * and Close calls return that same reason until Open starts over.
 */
#include "script/soundfile.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <system_error>

#include "places/places.h"

namespace script {

// The cabinet's own words (Outcome, Input, Action...) read as they do there.
using namespace cabinet;

namespace {

std::string_view bytesOf(std::span<const std::uint8_t> b) {
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}

}  // namespace

Outcome SoundFile::failure(const files::FileResult& r) {
    file.Abort();
    std::string why = r.Code != 0 ? std::generic_category().message(r.Code) : std::string("write failed");
    failed = {places::UTF8FromPath(path) + ": cannot be written (" + why + ")"};
    return failed;
}

Outcome SoundFile::failure(board::WAVError e) {
    file.Abort();
    failed = {places::UTF8FromPath(path) + ": cannot be written: the sound is " + std::string(board::Describe(e))};
    return failed;
}

Outcome SoundFile::Open(const std::filesystem::path& p, std::int64_t sampleRate, files::FileSystem& files) {
    file.Abort();
    path = p;
    rate = sampleRate;
    values = 0;
    failed = {};
    // The header for no samples yet holds the place of the real one, and
    // checks the rate before anything is written.
    const board::WAVHeader h = board::MakeWAVHeader(rate, 0);
    if (!h.Ok()) return failure(h.Error);
    if (const files::FileResult r = file.Open(path, files); !r.Ok()) return failure(r);
    if (const files::FileResult r = file.Append(bytesOf(h.Bytes)); !r.Ok()) return failure(r);
    return {};
}

Outcome SoundFile::Add(std::span<const float> in) {
    if (!failed.Ok()) return failed;
    // Compared by subtraction so that no sum can overflow; values never passes WAVMaxValues, since
    // this check comes before it grows.
    if (in.size() > board::WAVMaxValues - values) return failure(board::WAVError::TooLong);
    while (!in.empty()) {
        // Each value becomes two bytes, so the 8192-byte buffer takes 4096 at a time: 10000 values
        // go out as 4096, 4096 and 1808.
        const std::size_t n = std::min(in.size(), bytes.size() / 2);
        const std::size_t b = board::EncodePCM16(in.first(n), bytes);
        if (const files::FileResult r = file.Append(bytesOf(std::span(bytes).first(b))); !r.Ok()) return failure(r);
        values += n;
        in = in.subspan(n);
    }
    return {};
}

Outcome SoundFile::Close() {
    if (!failed.Ok()) return failed;
    const board::WAVHeader h = board::MakeWAVHeader(rate, values);
    if (!h.Ok()) return failure(h.Error);
    // This must precede Commit, which puts the file under its name: until here the header still
    // says zero samples.
    if (const files::FileResult r = file.WriteAt(0, bytesOf(h.Bytes)); !r.Ok()) return failure(r);
    if (const files::FileResult r = file.Commit(); !r.Ok()) return failure(r);
    return {};
}

}  // namespace script
