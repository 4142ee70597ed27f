// The libretro core, linked in whole, with a game of the tests' small ROM
// set loaded and no save folder (it keeps no files). Each input gives the
// answers a front end hands back for the options, then a buffer to
// retro_unserialize:
//
//   byte 0     bit 0: the state's checksum is made to match its payload (so
//              the fuzzer reaches the payload), bit 1: the buffer is padded
//              with zeros to retro_serialize_size, as front ends hand it,
//              bit 2: the answers are handed to the core too (a frame runs
//              to apply them, which is slow: mostly they are only parsed)
//   byte 1     n, the length of the answers
//   n bytes    the answers, lines "key=value"
//   the rest   the buffer
//
// Every answer one of an option's listed values is taken, and no other. A
// refused state changes nothing (the state and the work RAM are as before);
// a taken one serializes, unserializes and serializes again to the same
// bytes.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cabinet/cabinet.h"
#include "dipui/model.h"
#include "libretro/options.h"
#include "libretro/retro.h"
#include "romset.h"

namespace {

[[noreturn]] void fail(const char* why) {
    std::fprintf(stderr, "fuzz_libretro: %s\n", why);
    std::abort();
}

// The front end: its answers to the options and nothing else.
std::map<std::string, std::string, std::less<>> answers;
bool answersChanged = false;

void quiet(enum retro_log_level, const char*, ...) {}

bool environment(unsigned cmd, void* data) {
    switch (cmd) {
    case RETRO_ENVIRONMENT_GET_LOG_INTERFACE: static_cast<retro_log_callback*>(data)->log = quiet; return true;
    case RETRO_ENVIRONMENT_GET_VARIABLE: {
        auto* v = static_cast<retro_variable*>(data);
        const auto it = answers.find(std::string_view(v->key));
        if (it == answers.end()) return false;
        v->value = it->second.c_str();
        return true;
    }
    case RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE:
        *static_cast<bool*>(data) = answersChanged;
        answersChanged = false;
        return true;
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
    case RETRO_ENVIRONMENT_SET_VARIABLES:
    case RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS:
    case RETRO_ENVIRONMENT_SET_GEOMETRY:
    case RETRO_ENVIRONMENT_SET_MESSAGE: return true;
    default: return false;  // no save folder: the core keeps no files
    }
}

void video(const void*, unsigned w, unsigned h, size_t pitch) {
    if (w == 0 || h == 0 || w > 426 || h > 256 || pitch != std::size_t{w} * 4) fail("a picture of an impossible size");
}
size_t batch(const std::int16_t*, size_t frames) { return frames; }
void poll() {}
std::int16_t state(unsigned, unsigned, unsigned, unsigned) { return 0; }

// An option's values as the front end lists them: "Lives (...); 3|4|5|6".
std::vector<std::string> listed(const libretro::Option& o) {
    std::vector<std::string> v;
    std::string_view d = o.Definition;
    d.remove_prefix(d.find("; ") + 2);
    for (std::size_t bar; (bar = d.find('|')) != std::string_view::npos; d.remove_prefix(bar + 1))
        v.emplace_back(d.substr(0, bar));
    v.emplace_back(d);
    return v;
}

// Whether the answer v for o alone was taken.
bool taken(const libretro::Option& o, const char* v) {
    libretro::Choice c;
    libretro::Take(c, o, v);
    if ((c.Bits & ~c.Mask) != 0) fail("switch bits outside the answer's mask");
    if (c.View && *c.View != cabinet::View::Landscape && *c.View != cabinet::View::Classic) fail("a view out of range");
    if (o.Field >= 0 && c.Mask != 0 && c.Mask != dipui::MachineSpec().Fields[static_cast<std::size_t>(o.Field)].Mask)
        fail("an answer set switches of another setting");
    return c.View || c.Plus || c.Mask != 0;
}

void checkAnswers() {
    for (const libretro::Option& o : libretro::Options()) {
        const auto it = answers.find(o.Key);
        if (it == answers.end()) continue;
        const std::vector<std::string> values = listed(o);
        const bool isListed = std::find(values.begin(), values.end(), it->second) != values.end();
        if (taken(o, it->second.c_str()) != isListed) fail("an answer taken though not listed, or listed and not taken");
    }
}

struct fixture {
    std::vector<std::uint8_t> start, buf, a, b, c, ram;
    std::map<std::string, std::string, std::less<>> defaults;
    fixture() {
        for (const libretro::Option& o : libretro::Options()) defaults[o.Key] = listed(o).front();
        answers = defaults;
        retro_set_environment(environment);
        retro_set_video_refresh(video);
        retro_set_audio_sample_batch(batch);
        retro_set_input_poll(poll);
        retro_set_input_state(state);
        retro_init();
        const retro_game_info game{fuzzio::RomSetPath().c_str(), nullptr, 0, nullptr};
        if (!retro_load_game(&game)) fail("the game does not load");
        for (int t = 0; t < 10; t++) retro_run();
        serialize(start);
    }
    void serialize(std::vector<std::uint8_t>& out) {
        out.assign(retro_serialize_size(), 0xEE);
        if (!retro_serialize(out.data(), out.size())) fail("the core cannot serialize");
    }
    // Back to the start: the options' defaults (a frame applies them), then
    // the state.
    void restore() {
        if (answers != defaults) {
            answers = defaults;
            answersChanged = true;
            retro_run();
        }
        if (!retro_unserialize(start.data(), start.size())) fail("the fixture's own state is refused");
    }
    void copyRAM() {
        const auto* p = static_cast<const std::uint8_t*>(retro_get_memory_data(RETRO_MEMORY_SYSTEM_RAM));
        ram.assign(p, p + retro_get_memory_size(RETRO_MEMORY_SYSTEM_RAM));
    }
};

fixture& shared() {
    static fixture f;
    return f;
}

// The answers of the input: lines "key=value"; a line without '=' is
// skipped. Keys and values are C strings: each ends at a zero byte.
void takeAnswers(std::string_view text) {
    const auto cString = [](std::string_view s) { return std::string(s.substr(0, s.find('\0'))); };
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        const std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        const std::size_t eq = line.find('=');
        if (eq != std::string_view::npos) answers[cString(line.substr(0, eq))] = cString(line.substr(eq + 1));
    }
}

// The checksum in the header made to match the payload the header claims,
// when the buffer holds it.
void fixChecksum(std::vector<std::uint8_t>& s) {
    if (s.size() < cabinet::StateHeaderSize) return;
    std::uint32_t n = 0;
    for (int i = 3; i >= 0; i--) n = n << 8 | s[12 + static_cast<std::size_t>(i)];
    if (n > s.size() - cabinet::StateHeaderSize) return;
    const auto c = static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), s.data() + cabinet::StateHeaderSize, n));
    for (std::size_t k = 0; k < 4; k++) s[16 + k] = static_cast<std::uint8_t>(c >> (8 * k));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > 2 * 1024 * 1024) return -1;
    fixture& fx = shared();
    fx.restore();

    const std::uint8_t flags = data[0];
    const std::size_t n = std::min<std::size_t>(data[1], size - 2);
    const auto before = answers;
    takeAnswers(std::string_view(reinterpret_cast<const char*>(data + 2), n));
    checkAnswers();
    if (flags & 4) {
        answersChanged = true;
        retro_run();
    } else {
        answers = before;
    }

    fx.buf.assign(data + 2 + n, data + size);
    if (flags & 1) fixChecksum(fx.buf);
    if ((flags & 2) && fx.buf.size() < retro_serialize_size()) fx.buf.resize(retro_serialize_size(), 0);

    fx.serialize(fx.a);
    fx.copyRAM();
    const std::vector<std::uint8_t> ram = fx.ram;
    if (!retro_unserialize(fx.buf.data(), fx.buf.size())) {
        fx.serialize(fx.b);
        fx.copyRAM();
        if (fx.b != fx.a || fx.ram != ram) fail("a refused state changed the core");
        return 0;
    }
    fx.serialize(fx.b);
    if (!retro_unserialize(fx.b.data(), fx.b.size())) fail("a state serialized from a taken one is refused");
    fx.serialize(fx.c);
    if (fx.c != fx.b) fail("serialize, unserialize and serialize again give other bytes");
    // Running on from a taken state is fuzz_cabinet_state's part, the same
    // cabinet without the core around it.
    return 0;
}
