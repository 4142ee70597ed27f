#pragma once
// The one place the Python module meets the cabinet: building it from a ROM
// set, one tick with the game's controls held, what the environment reads
// after a tick (picture, work RAM, score, lives, game in play), states, the
// sound, and a recording played through. Everything else in the module
// (the environment's rules, the threads, the bindings) sees only this.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pyq {

// The game's controls, as bits of one byte: any of them held for a tick.
enum Control : std::uint8_t {
    Coin = 1, Start1 = 2, Start2 = 4, Left = 8, Right = 16, Fire = 32, Shield = 64,
};
inline constexpr std::size_t ControlCount = 7;
// Their names, in bit order (the names the controls table gives them).
std::string_view ControlName(std::size_t bit);

struct Setup {
    std::string Path;                   // a ROM archive; empty: Bytes, or the demo set when both are empty
    std::vector<std::uint8_t> Bytes;    // a ROM archive's bytes
    bool Classic = true;                // the portrait view; false: landscape, panels off
    bool Sound = false;                 // the frames render their sound
    std::optional<std::uint8_t> Switches;  // the switch byte; none: the machine's default
};

// The demo set this module plays without a ROM set: the build's own copy,
// else the installed one; empty when neither exists.
std::string DemoSet();

class Cab {
public:
    // The cabinet for s, or null with the loader's words in error (which
    // files are missing or wrong).
    static std::unique_ptr<Cab> Open(const Setup& s, std::string& error);
    ~Cab();
    Cab(const Cab&) = delete;
    Cab& operator=(const Cab&) = delete;

    // One tick, one emulated frame, with the controls in held (Control
    // bits) down; a control down now and not in the previous tick counts as
    // pressed in this one.
    void Tick(std::uint8_t held);

    std::int64_t Score() const;  // as the statistics tracker decoded it at the last frame
    std::int64_t Lives() const;  // the game's lives byte
    bool InPlay() const;         // the game's flag: a game is in progress
    std::int64_t Frames() const; // frames the machine has run (a state takes it back)

    // The work RAM; writable, valid while the cabinet lives.
    std::span<std::uint8_t> RAM();
    // The picture's size in pixels for the view.
    std::int64_t Width() const { return w; }
    std::int64_t Height() const { return h; }
    // Composes the picture and copies it as rows of R, G, B bytes
    // (Height x Width x 3) into rgb; gray: one byte a pixel, its luminance.
    void RGB(std::uint8_t* rgb);
    void Gray(std::uint8_t* gray);

    void SaveState(std::vector<std::uint8_t>& out) const;
    // Empty when taken; else why it was refused (nothing changed then).
    std::string LoadState(std::span<const std::uint8_t> bytes);

    // Interleaved stereo float samples waiting; moves up to out.size().
    std::size_t SoundWaiting() const;
    std::size_t TakeSound(std::span<float> out);
    std::int64_t SampleRate() const;

private:
    struct Parts;
    explicit Cab(std::unique_ptr<Parts> p);
    std::unique_ptr<Parts> p;
    std::int64_t w = 0, h = 0;
};

// A recording (or any input script) played on a cabinet built from s, as
// the headless runner plays it: its lines, its ticks through its end.
struct Replayed {
    std::string Error;                 // empty when it ran
    std::int64_t Score = 0;            // the tracker's score after the last tick
    std::int64_t Frames = 0;           // ticks run
    std::int64_t Width = 0, Height = 0;
    std::vector<std::uint8_t> RGB;     // the picture after the last tick, Height x Width x 3
    std::vector<std::uint8_t> RAM;     // the work RAM after the last tick
};
// base: the folder the script's state files are named from. ticks: how many
// to run; 0: as the runner runs it (through its last line or end line, 600
// for a script with none).
Replayed Replay(const Setup& s, std::string_view script, const std::string& base, std::int64_t ticks = 0);

}  // namespace pyq
