#include "cabinet/state.h"

#include "quelbar_zlib.h"

#include <algorithm>
#include <cassert>
#include <string>

#include "archive/archive.h"
#include "cabinet/inside.h"
#include "cabinet/slotpicture.h"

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

// Ticks that ran the board, one a tick: no run comes near this, and a count
// loaded past it would overflow on the next tick.
constexpr std::int64_t maxTicks = std::int64_t{1} << 53;

// What a state holds of a cabinet, in the order it is stored: the board,
// what the tracker remembers of the current game, the game's controls, the
// DIP screen's input, the pointer, the ticks run and the DIP screen's state.
// C is the cabinet's inside, or the stand-ins a load checks a state on first
// (checked).
template <class Ar, class C>
void walk(Ar& ar, C& c) {
    board::Walk(ar, c.b);
    stats::Walk(ar, c.tr);
    Walk(ar, c.input);
    Walk(ar, c.dipIn);
    Walk(ar, c.pointer);
    ar.I64(c.frames, 0, maxTicks, "the tick count is out of range");
    dipui::Walk(ar, c.dip);
}

// Stand-ins for what walk reaches in a cabinet: a load reads the whole state
// into them first, so that a damaged one is refused before any of it is
// taken. A walk reads into them only what it has read (the board is the
// cabinet's scratch board), but for the DIP screen's number of banks, which
// must be the cabinet's.
struct checked {
    checked(board::Board& scratch, std::size_t banks) : b(scratch) { dip.Boot.resize(banks); }
    board::Board& b;
    stats::Tracker tr;
    GameInput input;
    DipInput dipIn;
    Pointer pointer;
    std::int64_t frames = 0;
    dipui::Screen dip;
};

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
    archive::Writer w(out);
    walk(w, *this);
}

StateResult Cabinet::Inside::loadState(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < StateHeaderSize || !std::equal(StateMagic.begin(), StateMagic.end(), bytes.begin()))
        return {"this is not a save state"};
    if (word(bytes, 8) == StateVersionWithPicture) {
        // A slot's file: the state, then its picture, which only F6 shows.
        std::vector<std::uint8_t> state;
        if (!StateWithoutPicture(bytes, state)) return {"the save state is damaged (its picture)"};
        return loadState(state);
    }
    if (const std::uint32_t v = word(bytes, 8); v != StateVersion)
        return {"the save state is of another version (" + std::to_string(v) + ", this program reads " +
                std::to_string(StateVersion) + " and " + std::to_string(StateVersionWithPicture) + ")"};
    const std::uint32_t size = word(bytes, 12);
    if (size > StateMaxPayload || bytes.size() - StateHeaderSize < size) return {"the save state is truncated"};
    if (bytes.size() - StateHeaderSize > size) return {"the save state is damaged (bytes after its end)"};
    const std::span<const std::uint8_t> payload = bytes.subspan(StateHeaderSize);
    if (crc(crc(0, {}), payload) != word(bytes, 16)) return {"the save state is damaged (checksum)"};
    if (word(bytes, 20) != romID) return {"the save state belongs to another ROM set"};
    return loadPayload(payload);
}

StateResult Cabinet::Inside::loadPayload(std::span<const std::uint8_t> payload) {
    // First the whole state, read into stand-ins: a damaged one is refused
    // before anything of the cabinet changes.
    checked stand(scratch, dip.Boot.size());
    archive::Reader check(payload);
    walk(check, stand);
    if (check.Ok() && check.Left() != 0) check.Fail("bytes after its end");
    if (!check.Ok()) return {"the save state is damaged (" + check.Error() + ")"};

    // Good throughout: read again, into the cabinet, where the same bytes
    // cannot fail. The sound goes on at this cabinet's own output rate.
    const double rate = b.Snd.rate;
    archive::Reader take(payload);
    walk(take, *this);
    ahead.Drop();
    assert(take.Ok() && take.Left() == 0);
    b.Snd.rate = rate;
    return {};
}

}  // namespace cabinet
