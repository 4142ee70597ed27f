#pragma once
// The learning environment's rules over one cabinet (reset, step, sticky
// actions, idle starts, rewards, the episode's end), its own random
// generator and states, and n of them stepped on a pool of threads. Plain
// C++ without Python: the bindings release the interpreter around it.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "adapter.h"

namespace pyq {

// splitmix64: a small generator whose whole state is one number, so that it
// is saved with the environment and gives the same draws in every process.
struct Random {
    std::uint64_t State = 0;
    std::uint64_t Next() {
        std::uint64_t z = (State += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1), from the top 53 bits.
    double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
    // Uniform in 0..n (inclusive), without the modulo's bias.
    std::int64_t Upto(std::int64_t n) {
        const auto range = static_cast<std::uint64_t>(n) + 1;
        const std::uint64_t limit = ~std::uint64_t{0} - (~std::uint64_t{0} % range);
        std::uint64_t x;
        do x = Next();
        while (x >= limit);
        return static_cast<std::int64_t>(x % range);
    }
};

enum class Obs : std::uint8_t { RGB, Gray, RAM };

struct Config {
    Setup Machine;
    Obs Kind = Obs::RGB;
    std::int64_t Frameskip = 4;
    double Sticky = 0.25;
    std::int64_t MaxEpisodeFrames = 108'000;  // 0: no limit
    std::int64_t NoopMax = 30;
};

// The minimal action set: each action is the controls it holds.
struct ActionDef {
    const char* Name;
    std::uint8_t Held;
};
inline constexpr ActionDef Actions[] = {
    {"NOOP", 0},
    {"FIRE", Fire},
    {"LEFT", Left},
    {"RIGHT", Right},
    {"LEFTFIRE", Left | Fire},
    {"RIGHTFIRE", Right | Fire},
    {"SHIELD", Shield},
    {"LEFTSHIELD", Left | Shield},
    {"RIGHTSHIELD", Right | Shield},
};
inline constexpr std::int64_t ActionCount = sizeof Actions / sizeof Actions[0];

struct StepResult {
    std::int64_t Reward = 0;
    bool Terminated = false, Truncated = false;
};

class Env {
public:
    // Builds the cabinet and plays it to the first frame of a game (a coin,
    // Start); error holds why not, and then the environment is unusable.
    Env(Config c, std::string& error);

    // A new episode: the game's first frame in play, then 0..NoopMax idle
    // frames drawn from the generator. seed: the generator starts from it;
    // none: it goes on from where it is (seeded from the system at first).
    void Reset(std::optional<std::uint64_t> seed);
    // action in 0..ActionCount-1, checked by the caller.
    StepResult Step(std::int64_t action);
    // The observation into out (ObsBytes() of them).
    void Observe(std::uint8_t* out);
    void Render(std::uint8_t* rgb) { cab->RGB(rgb); }

    std::size_t ObsBytes() const;
    std::vector<std::int64_t> ObsShape() const;
    std::int64_t Score() const { return cab->Score(); }
    std::int64_t Lives() const { return cab->Lives(); }
    std::int64_t Frame() const { return frame; }
    std::int64_t EpisodeFrame() const { return episodeFrame; }
    bool Started() const { return started; }
    const Config& Settings() const { return cfg; }
    Cab& Machine() { return *cab; }

    // The cabinet's state with the generator and the counters.
    std::vector<std::uint8_t> SaveState() const;
    // Empty when taken; else why not, and nothing changed.
    std::string LoadState(std::span<const std::uint8_t> bytes);

private:
    Config cfg;
    std::unique_ptr<Cab> cab;
    std::vector<std::uint8_t> inPlay;  // the state at the first frame of a game
    Random rng;
    bool seeded = false, started = false;
    std::int64_t previous = 0;      // the action the last frame ran
    std::int64_t frame = 0;         // frames run by steps and resets since construction
    std::int64_t episodeFrame = 0;  // frames since the episode began (its idle ones too)
    std::int64_t score = 0;         // the score at the last frame
};

// A fixed set of threads running one job over indices 0..n-1; the caller's
// thread takes part. One job at a time.
class Pool {
public:
    explicit Pool(std::size_t threads);
    ~Pool();
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;
    void Run(std::size_t n, const std::function<void(std::size_t)>& job);
    std::size_t Threads() const { return workers.size() + 1; }

private:
    void work();
    void drain();
    std::vector<std::thread> workers;
    std::mutex mu;
    std::condition_variable start, done;
    const std::function<void(std::size_t)>* current = nullptr;
    std::size_t count = 0, next = 0, finished = 0;
    std::uint64_t generation = 0;
    bool stopping = false;
};

}  // namespace pyq
