#include "cabinet/state.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "board/state.h"
#include "cabinet/cabinet.h"
#include "cabinet/roms.h"
#include "files/files.h"

namespace cabinet {

namespace {

std::uint32_t crc(std::uint32_t c, std::span<const std::uint8_t> bytes) {
    // zlib takes lengths as uInt; the pieces here are far below its limit.
    return static_cast<std::uint32_t>(crc32(c, bytes.data(), static_cast<uInt>(bytes.size())));
}

std::uint32_t word(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Tick counters that go up by one a tick (ticks run, idle ticks, held
// buttons): no run comes near this, and a count loaded past it would
// overflow on the next tick.
constexpr std::int64_t maxTicks = std::int64_t{1} << 53;
// The score the tracker decodes from three bytes of the game's work RAM,
// whatever they hold; the tracker takes differences of it.
constexpr std::int64_t maxScore = stats::bcd(0xFF) * 10101;

constexpr std::int64_t stats::Counts::*countFields[] = {
    &stats::Counts::Games,       &stats::Counts::Shots,     &stats::Counts::Hits,     &stats::Counts::Shields,
    &stats::Counts::Motherships, &stats::Counts::ShipsLost, &stats::Counts::BestScore};

// The tracker's part of a state: what it remembers of the current game and
// of the last frame (see stats::TakeGame), not the all-time counts, which a
// state must never roll back.
void saveTracker(const stats::Tracker& t, board::StateWriter& w) {
    w.Bool(t.Active);
    for (const auto f : countFields) w.I64(t.Game.*f);
    w.I64(t.Score);
    w.U8(t.prevIn);
    w.I64(t.lives);
    w.U8(t.tune);
}

// Reads it back into t, a fresh tracker; false when r failed.
bool loadTracker(stats::Tracker& t, board::StateReader& r) {
    t.Active = r.Bool();
    for (const auto f : countFields) t.Game.*f = r.I64();
    t.Score = r.Range(r.I64(), 0, maxScore, "the score is out of range");
    t.prevIn = r.U8();
    t.lives = r.Range(r.I64(), 0, 255, "the lives are out of range");
    t.tune = static_cast<std::uint8_t>(r.Range(r.U8(), 0, 3, "the tune number is out of range"));
    return r.Ok();
}

}  // namespace

std::uint32_t RomSetID(const assets::ROMs& roms) {
    std::uint32_t c = crc(0, {});
    c = crc(c, roms.Main);
    c = crc(c, roms.BG);
    c = crc(c, roms.FG);
    c = crc(c, roms.PROM);
    return c;
}

void Cabinet::SaveState(std::vector<std::uint8_t>& out) const {
    out.assign(StateHeaderSize, 0);
    savePayload(out);
    const std::span<const std::uint8_t> payload(out.data() + StateHeaderSize, out.size() - StateHeaderSize);
    std::copy(StateMagic.begin(), StateMagic.end(), out.begin());
    const std::uint32_t head[] = {StateVersion, static_cast<std::uint32_t>(payload.size()), crc(crc(0, {}), payload),
                                  romID};
    for (std::size_t i = 0; i < std::size(head); i++)
        for (std::size_t k = 0; k < 4; k++) out[8 + 4 * i + k] = static_cast<std::uint8_t>(head[i] >> (8 * k));
}

void Cabinet::savePayload(std::vector<std::uint8_t>& out) const {
    board::StateWriter w(out);
    board::SaveState(*b, w);
    saveTracker(tr, w);
    // The cabinet's own memory of the input: the coin pulse, the gamepad's
    // hold counters and edges, the pointer, and the DIP screen's state.
    w.I64(coin);
    w.I64(pad.selHeld);
    w.Bool(pad.selUsed);
    w.I64(pad.bothHeld);
    for (const bool v : {pad.prevSel, pad.prevView, pad.prevLB, pad.prevRS, pad.prevLS, pad.connected}) w.Bool(v);
    for (const bool v : prevNav) w.Bool(v);
    w.I64(dipMX);
    w.I64(dipMY);
    w.I64(mouseX);
    w.I64(mouseY);
    w.I64(idle);
    w.Bool(hoverBtn);
    w.I64(frames);
    w.Bool(dip->Open);
    w.I64(dip->Focus);
    w.U32(static_cast<std::uint32_t>(dip->Boot.size()));
    for (const std::uint8_t v : dip->Boot) w.U8(v);
}

StateResult Cabinet::LoadState(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < StateHeaderSize || !std::equal(StateMagic.begin(), StateMagic.end(), bytes.begin()))
        return {"this is not a save state"};
    if (const std::uint32_t v = word(bytes, 8); v != StateVersion)
        return {"the save state is of another version (" + std::to_string(v) + ", this program reads " +
                std::to_string(StateVersion) + ")"};
    const std::uint32_t size = word(bytes, 12);
    if (size > StateMaxPayload || bytes.size() - StateHeaderSize < size) return {"the save state is truncated"};
    if (bytes.size() - StateHeaderSize > size) return {"the save state is damaged (bytes after its end)"};
    const std::span<const std::uint8_t> payload = bytes.subspan(StateHeaderSize);
    if (crc(crc(0, {}), payload) != word(bytes, 16)) return {"the save state is damaged (checksum)"};
    if (word(bytes, 20) != romID) return {"the save state belongs to another ROM set"};
    return loadPayload(payload);
}

StateResult Cabinet::loadPayload(std::span<const std::uint8_t> payload) {
    // Everything is read into copies and taken only when all of it was good.
    board::StateReader r(payload);
    board::Board& nb = *scratch;
    nb = *b;
    stats::Tracker nt;
    if (!board::LoadState(nb, r) || !loadTracker(nt, r)) return {"the save state is damaged (" + r.Error() + ")"};
    const std::int64_t nCoin = r.Range(r.I64(), 0, 4, "the coin pulse is out of range");
    PadTracker np;
    np.selHeld = r.Range(r.I64(), 0, maxTicks, "a button's hold is out of range");
    np.selUsed = r.Bool();
    np.bothHeld = r.Range(r.I64(), 0, maxTicks, "a button's hold is out of range");
    for (bool* v : {&np.prevSel, &np.prevView, &np.prevLB, &np.prevRS, &np.prevLS, &np.connected}) *v = r.Bool();
    std::array<bool, 5> nNav{};
    for (bool& v : nNav) v = r.Bool();
    const std::int64_t nDipMX = r.I64(), nDipMY = r.I64(), nMouseX = r.I64(), nMouseY = r.I64();
    const std::int64_t nIdle = r.Range(r.I64(), 0, maxTicks, "the idle ticks are out of range");
    const bool nHover = r.Bool();
    const std::int64_t nFrames = r.Range(r.I64(), 0, maxTicks, "the tick count is out of range");
    const bool nOpen = r.Bool();
    const std::int64_t nFocus = r.Range(r.I64(), -1, 255, "the DIP screen's focus is out of range");
    const std::uint32_t banks = r.U32();
    if (r.Ok() && banks != dip->Boot.size()) r.Fail("the switch banks do not match");
    std::vector<std::uint8_t> nBoot(dip->Boot.size());
    for (std::uint8_t& v : nBoot) v = r.U8();
    if (r.Ok() && r.Left() != 0) r.Fail("bytes after its end");
    if (!r.Ok()) return {"the save state is damaged (" + r.Error() + ")"};

    // The sound goes on at this cabinet's own output rate.
    const double rate = b->Snd.rate;
    *b = nb;
    b->Snd.rate = rate;
    stats::TakeGame(tr, nt);
    coin = nCoin;
    pad = np;
    prevNav = nNav;
    dipMX = nDipMX;
    dipMY = nDipMY;
    mouseX = nMouseX;
    mouseY = nMouseY;
    idle = nIdle;
    hoverBtn = nHover;
    frames = nFrames;
    dip->Open = nOpen;
    dip->Focus = nFocus;
    dip->Boot = nBoot;
    return {};
}

}  // namespace cabinet

namespace cabinet {

std::filesystem::path Cabinet::slotPath(std::int64_t n) const {
    if (stateDir.empty()) return {};
    char name[32];
    std::snprintf(name, sizeof name, "%08x-%lld.state", static_cast<unsigned>(romID), static_cast<long long>(n));
    return stateDir / name;
}

void Cabinet::saveSlot() {
    const std::string n = std::to_string(slot);
    const std::filesystem::path p = slotPath(slot);
    auto report = [this, n, p](const files::FileResult& r) {
        if (r.Ok()) {
            say("STATE " + n + " SAVED");
            return;
        }
        std::fprintf(stderr, "quelbar: state %s could not be saved to %s: %s\n", n.c_str(), UTF8FromPath(p).c_str(),
                     files::Reason(r).c_str());
        say("STATE " + n + " NOT SAVED");
    };
    if (p.empty()) {
        report({files::FileError::NoPath, 0});
        return;
    }
    std::vector<std::uint8_t> bytes;
    SaveState(bytes);
    writer->Post(
        [p, bytes = std::move(bytes), dir = stateDir, fs = files] {
            if (auto r = files::CreateDirs(dir); !r.Ok()) return r;
            return files::WriteFileAtomic(p, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                          *fs);
        },
        report);
}

void Cabinet::loadSlot() {
    writer->Wait();  // a save of this slot may still be on its way to the disk
    const std::string n = std::to_string(slot);
    const std::filesystem::path p = slotPath(slot);
    std::error_code ec;
    if (p.empty() || !std::filesystem::exists(p, ec)) {
        say("NO STATE IN SLOT " + n);
        return;
    }
    const files::ReadResult f = files::ReadFileLimited(p, StateHeaderSize + StateMaxPayload);
    StateResult r;
    if (!f.Ok()) {
        r.Error = f.Error == files::FileError::TooLarge ? "the save state is too large"
                                                        : "the file could not be read: " + files::Reason({f.Error, f.Code});
    } else {
        r = LoadState(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(f.Text.data()), f.Text.size()));
    }
    if (!r.Ok()) {
        std::fprintf(stderr, "quelbar: state %s (%s) not loaded: %s\n", n.c_str(), UTF8FromPath(p).c_str(), r.Error.c_str());
        say("STATE " + n + " NOT LOADED");
        return;
    }
    say("STATE " + n + " LOADED");
    if (StateLoaded) StateLoaded(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(f.Text.data()), f.Text.size()));
}

}  // namespace cabinet
