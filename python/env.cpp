/*
 * Plays one cabinet as a series of episodes and spreads many such environments over a thread pool.
 * The constructor inserts a coin, presses Start and keeps a snapshot of the first frame in play;
 * Reset returns to that snapshot, and Step runs frames from there, turning score changes into
 * rewards. Step and Reset share the generator, the previous action, the counters and the last
 * score, so a saved state carries these along with the machine's bytes. Pool hands out the indices
 * of one job under a mutex, and its Run returns only when the last index has finished.
 */
#include "env.h"

#include <cstring>
#include <random>

namespace pyq {

namespace {

// How the environment puts the game in play: the machine's start-up, a
// coin, Start. The game takes the coin only once it has started, and Start
// only once it has counted the coin.
constexpr std::int64_t coinAt = 30, coinTicks = 3, startAt = 60, startTicks = 4;
// Far more than the game takes from Start to play.
constexpr std::int64_t playWithin = 1200;

// The environment's own part of a state, ahead of the cabinet's.
constexpr char stateMagic[8] = {'Q', 'P', 'Y', 'E', 'N', 'V', '0', '1'};
// Magic plus seven 8-byte numbers: generator, flags, previous action, frame, episode frame, score
// and machine size, so 8 + 56 = 64 bytes. LoadState reads them at fixed offsets, in the order
// SaveState writes them.
constexpr std::size_t stateHead = sizeof stateMagic + 7 * 8;

// Low byte first whatever the host's byte order: 0x0102 becomes 02 01 and six zeros.
void put(std::vector<std::uint8_t>& out, std::uint64_t v) {
    for (int i = 0; i < 8; i++) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
std::uint64_t get(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; i--) v = (v << 8) | p[i];
    return v;
}

}  // namespace

Env::Env(Config c, std::string& error) : cfg(std::move(c)) {
    cab = Cab::Open(cfg.Machine, error);
    if (!cab) return;
    // The coin is down in ticks 30 to 32 and Start in ticks 60 to 63. The loop ends at the first
    // tick in play, or gives up after 1200.
    for (std::int64_t t = 0; t < playWithin && !cab->InPlay(); t++) {
        std::uint8_t held = 0;
        if (t >= coinAt && t < coinAt + coinTicks) held = Coin;
        if (t >= startAt && t < startAt + startTicks) held = Start1;
        cab->Tick(held);
    }
    if (!cab->InPlay()) {
        error = "the game did not start after a coin and Start (is this ROM set the game?)";
        cab.reset();
        return;
    }
    cab->SaveState(inPlay);
}

std::size_t Env::ObsBytes() const {
    switch (cfg.Kind) {
    case Obs::RGB: return static_cast<std::size_t>(cab->Width() * cab->Height() * 3);
    case Obs::Gray: return static_cast<std::size_t>(cab->Width() * cab->Height());
    case Obs::RAM: return cab->RAM().size();
    }
    return 0;
}

std::vector<std::int64_t> Env::ObsShape() const {
    switch (cfg.Kind) {
    case Obs::RGB: return {cab->Height(), cab->Width(), 3};
    case Obs::Gray: return {cab->Height(), cab->Width()};
    case Obs::RAM: return {static_cast<std::int64_t>(cab->RAM().size())};
    }
    return {};
}

void Env::Observe(std::uint8_t* out) {
    switch (cfg.Kind) {
    case Obs::RGB: cab->RGB(out); break;
    case Obs::Gray: cab->Gray(out); break;
    case Obs::RAM: {
        const std::span<std::uint8_t> ram = cab->RAM();
        std::memcpy(out, ram.data(), ram.size());
        break;
    }
    }
}

void Env::Reset(std::optional<std::uint64_t> seed) {
    if (seed) {
        rng.State = *seed;
        seeded = true;
    } else if (!seeded) {
        std::random_device dev;
        rng.State = (static_cast<std::uint64_t>(dev()) << 32) ^ dev();
        seeded = true;
    }
    // The state was made by this cabinet: it cannot be refused.
    (void)cab->LoadState(inPlay);
    started = true;
    previous = 0;
    episodeFrame = 0;
    score = cab->Score();
    // With NoopMax 0 nothing is drawn, so the generator stays where the seed put it.
    const std::int64_t idle = cfg.NoopMax > 0 ? rng.Upto(cfg.NoopMax) : 0;
    for (std::int64_t i = 0; i < idle && cab->InPlay(); i++) {
        cab->Tick(0);
        frame++;
        episodeFrame++;
    }
    // Read again so that points made in the idle frames don't count in the first step's reward.
    score = cab->Score();
}

StepResult Env::Step(std::int64_t action) {
    StepResult r;
    for (std::int64_t k = 0; k < cfg.Frameskip; k++) {
        // Drawn every frame whatever the probability, so that the draws
        // stay in step with the frames.
        const bool repeat = rng.Uniform() < cfg.Sticky;
        // A repeat only delays a new action: once one frame has run it, previous equals action and
        // later repeats change nothing.
        const std::int64_t a = repeat ? previous : action;
        previous = a;
        cab->Tick(Actions[a].Held);
        frame++;
        episodeFrame++;
        const std::int64_t now = cab->Score();
        // The differences add up to the score after the last frame run minus the score before the
        // step.
        r.Reward += now - score;
        score = now;
        if (!cab->InPlay()) {
            r.Terminated = true;
            break;
        }
    }
    // Tested only after the whole step, so the limit can be passed: with a limit of 10 and a
    // frameskip of 4, truncation comes at frame 12.
    r.Truncated = !r.Terminated && cfg.MaxEpisodeFrames > 0 && episodeFrame >= cfg.MaxEpisodeFrames;
    return r;
}

std::vector<std::uint8_t> Env::SaveState() const {
    std::vector<std::uint8_t> out(stateMagic, stateMagic + sizeof stateMagic);
    put(out, rng.State);
    put(out, (seeded ? 1u : 0u) | (started ? 2u : 0u));
    put(out, static_cast<std::uint64_t>(previous));
    put(out, static_cast<std::uint64_t>(frame));
    put(out, static_cast<std::uint64_t>(episodeFrame));
    put(out, static_cast<std::uint64_t>(score));
    std::vector<std::uint8_t> machine;
    cab->SaveState(machine);
    put(out, machine.size());
    out.insert(out.end(), machine.begin(), machine.end());
    return out;
}

std::string Env::LoadState(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < stateHead || std::memcmp(bytes.data(), stateMagic, sizeof stateMagic) != 0)
        return "not a state of this environment (save_state makes them)";
    const std::uint8_t* p = bytes.data() + sizeof stateMagic;
    const std::uint64_t flags = get(p + 8);
    const auto prev = static_cast<std::int64_t>(get(p + 16));
    // This order matters: the length is known to cover the head before these reads, and every
    // refusal comes before the first member is written. prev is checked because Step indexes
    // Actions with it.
    const std::uint64_t size = get(p + 48);
    if (size != bytes.size() - stateHead) return "the state is truncated or has bytes after its end";
    if (prev < 0 || prev >= ActionCount || flags > 3) return "the state's counters are out of range";
    if (std::string why = cab->LoadState(bytes.subspan(stateHead)); !why.empty()) return why;
    rng.State = get(p);
    seeded = flags & 1;
    started = flags & 2;
    previous = prev;
    frame = static_cast<std::int64_t>(get(p + 24));
    episodeFrame = static_cast<std::int64_t>(get(p + 32));
    score = static_cast<std::int64_t>(get(p + 40));
    return {};
}

Pool::Pool(std::size_t threads) {
    // Starts at 1 because the thread calling Run is the first one; with threads 1 there are no
    // workers.
    for (std::size_t i = 1; i < threads; i++) workers.emplace_back([this] { work(); });
}

Pool::~Pool() {
    {
        std::lock_guard<std::mutex> lock(mu);
        stopping = true;
    }
    start.notify_all();
    for (std::thread& t : workers) t.join();
}

// Takes indices of the current job until none is left.
void Pool::drain() {
    // The lock is held only to take an index and to count it finished, not while the job runs.
    std::unique_lock<std::mutex> lock(mu);
    while (next < count) {
        const std::size_t i = next++;
        lock.unlock();
        (*current)(i);
        lock.lock();
        if (++finished == count) done.notify_all();
    }
}

void Pool::work() {
    std::uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mu);
            // Comparing generations lets a worker that was still busy when start was notified find
            // the new job anyway.
            start.wait(lock, [&] { return stopping || generation != seen; });
            if (stopping) return;
            seen = generation;
        }
        drain();
    }
}

void Pool::Run(std::size_t n, const std::function<void(std::size_t)>& job) {
    if (n == 0) return;
    if (workers.empty()) {
        for (std::size_t i = 0; i < n; i++) job(i);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mu);
        current = &job;
        count = n;
        next = 0;
        finished = 0;
        generation++;
    }
    start.notify_all();
    drain();
    std::unique_lock<std::mutex> lock(mu);
    // job belongs to the caller and is used through a pointer, so Run can't return while a worker
    // is still inside it.
    done.wait(lock, [&] { return finished == count; });
    current = nullptr;
}

}  // namespace pyq
