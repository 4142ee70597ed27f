#include "cabinet/state.h"

#include <zlib.h>

#include <algorithm>
#include <string>

#include "board/state.h"
#include "cabinet/inside.h"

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

void Cabinet::Inside::saveState(std::vector<std::uint8_t>& out) const {
    out.assign(StateHeaderSize, 0);
    savePayload(out);
    const std::span<const std::uint8_t> payload(out.data() + StateHeaderSize, out.size() - StateHeaderSize);
    std::copy(StateMagic.begin(), StateMagic.end(), out.begin());
    const std::uint32_t head[] = {StateVersion, static_cast<std::uint32_t>(payload.size()), crc(crc(0, {}), payload),
                                  romID};
    for (std::size_t i = 0; i < std::size(head); i++)
        for (std::size_t k = 0; k < 4; k++) out[8 + 4 * i + k] = static_cast<std::uint8_t>(head[i] >> (8 * k));
}

void Cabinet::Inside::savePayload(std::vector<std::uint8_t>& out) const {
    board::StateWriter w(out);
    board::SaveState(b, w);
    saveTracker(tr, w);
    // The cabinet's own memory of the input: the coin pulse, the gamepad's
    // hold counters and edges, the DIP screen's input, the pointer, and the
    // DIP screen's state.
    const PadTracker& pad = input.Pads;
    w.I64(input.Coin);
    w.I64(pad.selHeld);
    w.Bool(pad.selUsed);
    w.I64(pad.bothHeld);
    for (const bool v : {pad.prevSel, pad.prevView, pad.prevLB, pad.prevRS, pad.prevLS, pad.connected}) w.Bool(v);
    for (const bool v : dipIn.PrevNav) w.Bool(v);
    w.I64(dipIn.X);
    w.I64(dipIn.Y);
    w.I64(pointer.X);
    w.I64(pointer.Y);
    w.I64(pointer.Idle);
    w.Bool(pointer.Hover);
    w.I64(frames);
    w.Bool(dip.Open);
    w.I64(dip.Focus);
    w.U32(static_cast<std::uint32_t>(dip.Boot.size()));
    for (const std::uint8_t v : dip.Boot) w.U8(v);
}

StateResult Cabinet::Inside::loadState(std::span<const std::uint8_t> bytes) {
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

StateResult Cabinet::Inside::loadPayload(std::span<const std::uint8_t> payload) {
    // Everything is read into copies and taken only when all of it was good.
    board::StateReader r(payload);
    board::Board& nb = scratch;
    nb = b;
    stats::Tracker nt;
    if (!board::LoadState(nb, r) || !loadTracker(nt, r)) return {"the save state is damaged (" + r.Error() + ")"};
    GameInput ni;
    ni.Coin = r.Range(r.I64(), 0, coinTicks, "the coin pulse is out of range");
    PadTracker& np = ni.Pads;
    np.selHeld = r.Range(r.I64(), 0, maxTicks, "a button's hold is out of range");
    np.selUsed = r.Bool();
    np.bothHeld = r.Range(r.I64(), 0, maxTicks, "a button's hold is out of range");
    for (bool* v : {&np.prevSel, &np.prevView, &np.prevLB, &np.prevRS, &np.prevLS, &np.connected}) *v = r.Bool();
    DipInput nd;
    for (bool& v : nd.PrevNav) v = r.Bool();
    nd.X = r.I64();
    nd.Y = r.I64();
    Pointer npo = pointer;  // where the last draw put the picture stays
    npo.X = r.I64();
    npo.Y = r.I64();
    npo.Idle = r.Range(r.I64(), 0, maxTicks, "the idle ticks are out of range");
    npo.Hover = r.Bool();
    const std::int64_t nFrames = r.Range(r.I64(), 0, maxTicks, "the tick count is out of range");
    const bool nOpen = r.Bool();
    const std::int64_t nFocus = r.Range(r.I64(), -1, 255, "the DIP screen's focus is out of range");
    const std::uint32_t banks = r.U32();
    if (r.Ok() && banks != dip.Boot.size()) r.Fail("the switch banks do not match");
    std::vector<std::uint8_t> nBoot(dip.Boot.size());
    for (std::uint8_t& v : nBoot) v = r.U8();
    if (r.Ok() && r.Left() != 0) r.Fail("bytes after its end");
    if (!r.Ok()) return {"the save state is damaged (" + r.Error() + ")"};

    // The sound goes on at this cabinet's own output rate.
    const double rate = b.Snd.rate;
    b = nb;
    b.Snd.rate = rate;
    stats::TakeGame(tr, nt);
    input = ni;
    dipIn = nd;
    pointer = npo;
    frames = nFrames;
    dip.Open = nOpen;
    dip.Focus = nFocus;
    dip.Boot = nBoot;
    return {};
}

}  // namespace cabinet
