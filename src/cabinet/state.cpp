#include "cabinet/state.h"

#include <zlib.h>

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "archive/archive.h"
#include "board/board.h"
#include "cabinet/cabinet.h"
#include "cabinet/pad.h"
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

// Tick counters that go up by one a tick (ticks run, idle ticks): no run
// comes near this, and a count loaded past it would overflow on the next
// tick.
constexpr std::int64_t maxTicks = std::int64_t{1} << 53;

// What a state holds of a cabinet, in the order it is stored: the board,
// what the tracker remembers of the current game, then the cabinet's own
// memory of the input (the coin pulse, the gamepad's holds and edges, the
// levels the DIP screen's navigation saw last and its pointer, the pointer,
// its idle ticks and hover, the ticks run) and the DIP screen's state. C is
// the cabinet, or the stand-ins a load checks a state on first (checked).
template <class Ar, class C>
void walk(Ar& ar, C& c) {
    board::Walk(ar, *c.b);
    stats::Walk(ar, c.tr);
    ar.I64(c.coin, 0, 4, "the coin pulse is out of range");
    Walk(ar, c.pad);
    for (auto& v : c.prevNav) ar.Bool(v);
    ar.I64(c.dipMX);
    ar.I64(c.dipMY);
    ar.I64(c.mouseX);
    ar.I64(c.mouseY);
    ar.I64(c.idle, 0, maxTicks, "the idle ticks are out of range");
    ar.Bool(c.hoverBtn);
    ar.I64(c.frames, 0, maxTicks, "the tick count is out of range");
    dipui::Walk(ar, *c.dip);
}

// Stand-ins for what walk reaches in a cabinet: a load reads the whole state
// into them first, so that a damaged one is refused before any of it is
// taken. A walk reads into them only what it has read (the board is the
// cabinet's scratch board), but for the DIP screen's number of banks, which
// must be the cabinet's.
struct checked {
    board::Board* b = nullptr;
    stats::Tracker tr;
    std::int64_t coin = 0;
    PadTracker pad;
    std::array<bool, 5> prevNav{};
    std::int64_t dipMX = 0, dipMY = 0, mouseX = 0, mouseY = 0, idle = 0;
    bool hoverBtn = false;
    std::int64_t frames = 0;
    dipui::Screen* dip = nullptr;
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
    archive::Writer w(out);
    walk(w, *this);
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
    // First the whole state, read into stand-ins: a damaged one is refused
    // before anything of the cabinet changes.
    dipui::Screen screen;
    screen.Boot.resize(dip->Boot.size());
    checked stand;
    stand.b = scratch.get();
    stand.dip = &screen;
    archive::Reader check(payload);
    walk(check, stand);
    if (check.Ok() && check.Left() != 0) check.Fail("bytes after its end");
    if (!check.Ok()) return {"the save state is damaged (" + check.Error() + ")"};

    // Good throughout: read again, into the cabinet, where the same bytes
    // cannot fail. The sound goes on at this cabinet's own output rate.
    const double rate = b->Snd.rate;
    archive::Reader take(payload);
    walk(take, *this);
    assert(take.Ok() && take.Left() == 0);
    b->Snd.rate = rate;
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
