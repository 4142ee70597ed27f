// The cabinet as a libretro core: the front end owns the window, the sound
// device, the controllers, the menu and the files; each retro_run is one
// cabinet tick.
#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "board/wav.h"
#include "cabinet/cabinet.h"
#include "cabinet/controls.h"
#include "cabinet/headless.h"
#include "options.h"
#include "quelbar_version.h"
#include "retro.h"

namespace {

// The largest canvas of every view: landscape 426 x 240, classic 208 x 256,
// the switch screen 384 x 216.
constexpr unsigned maxW = 426, maxH = 256;
constexpr double sampleRate = 48000;
// A state is about ten kilobytes and the same size at every tick; front ends
// want one size for the whole run, so states are padded with zeros to this.
constexpr std::size_t stateSize = 64 * 1024;
// How long a front end shows a message, in frames.
constexpr unsigned messageFrames = 600;

// Pointer coordinates span -0x7FFF..0x7FFF across the picture.
constexpr std::int64_t pointerSpan = 0xFFFF;

void logStderr(enum retro_log_level level, const char* fmt, ...) {
    static constexpr const char* names[] = {"debug", "info", "warn", "error"};
    std::fprintf(stderr, "quelbar: %s: ", names[std::clamp<int>(level, 0, 3)]);
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
}

// Everything the core keeps: the front end's callbacks and the one running
// cabinet with its buffers, sized when the game loads.
struct Core {
    retro_environment_t env = nullptr;
    retro_video_refresh_t video = nullptr;
    retro_audio_sample_batch_t batch = nullptr;
    retro_input_poll_t poll = nullptr;
    retro_input_state_t state = nullptr;
    retro_log_printf_t log = logStderr;

    std::unique_ptr<cabinet::Cabinet> cab;
    cabinet::HeadlessWindow win;  // the front end owns the real one
    std::vector<std::uint32_t> pixels;
    cabinet::Painter painter;
    std::vector<float> sound;
    std::vector<std::int16_t> pcm;
    std::vector<std::uint8_t> stateBuf;
    unsigned shownW = 0, shownH = 0;    // the canvas last handed over
    cabinet::Picture shown;             // how the last draw put it on the logical screen
    std::int16_t lastPX = 0, lastPY = 0;  // the pointer as last read
    cabinet::Point mouse;               // the pointer on the logical screen, as the cabinet sees it
    bool prevPressed = false;
    libretro::Choice applied;            // the options as last applied
    bool bitmasks = false;               // the front end answers for all buttons at once
    bool panelsShown = true;             // the panels' option as the menu shows it
};

Core core;

enum retro_log_level retroLevel(cabinet::LogLevel level) {
    switch (level) {
    case cabinet::LogLevel::Info: return RETRO_LOG_INFO;
    case cabinet::LogLevel::Warning: return RETRO_LOG_WARN;
    case cabinet::LogLevel::Error: return RETRO_LOG_ERROR;
    }
    return RETRO_LOG_ERROR;
}

void say(enum retro_log_level level, const std::string& text) {
    // One log line per line of the text, as a terminal would show it.
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        if (end > at) core.log(level, "%s\n", text.substr(at, end - at).c_str());
        at = end + 1;
    }
}

const char* variable(const char* key) {
    retro_variable v{key, nullptr};
    if (core.env == nullptr || !core.env(RETRO_ENVIRONMENT_GET_VARIABLE, &v)) return nullptr;
    return v.value;
}

// The options the front end holds, applied where they changed since the
// last time (all of them at load): the shoulder buttons change the view and
// the panels too, and an answer that did not change must not undo them.
void applyOptions(bool all) {
    const libretro::Choice c = libretro::Read(variable);
    cabinet::Cabinet& cab = *core.cab;
    if (c.View && (all || c.View != core.applied.View)) cab.SetView(*c.View);
    if (c.Plus && (all || c.Plus != core.applied.Plus)) cab.SetPanels(*c.Plus);
    // The game reads its switches when the machine starts: a change counts
    // from the next reset, as on the switch screen.
    const std::uint8_t mask = all ? c.Mask : libretro::ChangedSwitches(c, core.applied);
    cab.SetSwitches(static_cast<std::uint8_t>((cab.Machine().DSW0 & ~mask) | (c.Bits & mask)));
    core.applied = c;
}

void geometry(retro_game_geometry& g) {
    g.base_width = core.shownW;
    g.base_height = core.shownH;
    g.max_width = maxW;
    g.max_height = maxH;
    // The cabinet's pixels are square.
    g.aspect_ratio = static_cast<float>(core.shownW) / static_cast<float>(core.shownH);
}

// Composes the picture, converts it to the front end's pixels and tells the
// front end when the canvas changed its size.
void present(bool announce) {
    core.shown = core.cab->Draw(maxW, maxH);
    const video::Image& cv = *core.shown.Canvas;
    const auto w = static_cast<unsigned>(cv.W), h = static_cast<unsigned>(cv.H);
    core.painter.Paint(core.shown.Unscaled(), {core.pixels.data(), cv.W, cv.H, cv.W}, {16, 8, 0, 0});
    if (w != core.shownW || h != core.shownH) {
        core.shownW = w;
        core.shownH = h;
        if (announce && core.env) {
            retro_game_geometry g{};
            geometry(g);
            core.env(RETRO_ENVIRONMENT_SET_GEOMETRY, &g);
        }
    }
}

// The RetroPad by position, as a standard-layout gamepad: the bottom face
// button is the gamepad's A, the right one its B, the left one its X. The
// top one opens the switch screen, as the left stick's click does: a front
// end's default keyboard has no key for the stick clicks, and both of the
// gamepad's top face buttons start a two-player game, which the left one
// still does. The right stick's click resets the machine, as the front
// end's own reset does.
struct padMap {
    unsigned Id;
    cabinet::Pad To;
};
constexpr padMap padButtons[] = {
    {RETRO_DEVICE_ID_JOYPAD_B, cabinet::Pad::A},     {RETRO_DEVICE_ID_JOYPAD_A, cabinet::Pad::B},
    {RETRO_DEVICE_ID_JOYPAD_Y, cabinet::Pad::X},     {RETRO_DEVICE_ID_JOYPAD_X, cabinet::Pad::LS},
    {RETRO_DEVICE_ID_JOYPAD_L, cabinet::Pad::LB},    {RETRO_DEVICE_ID_JOYPAD_R, cabinet::Pad::RB},
    {RETRO_DEVICE_ID_JOYPAD_SELECT, cabinet::Pad::Back}, {RETRO_DEVICE_ID_JOYPAD_START, cabinet::Pad::Start},
    {RETRO_DEVICE_ID_JOYPAD_L3, cabinet::Pad::LS},   {RETRO_DEVICE_ID_JOYPAD_R3, cabinet::Pad::RS},
    {RETRO_DEVICE_ID_JOYPAD_UP, cabinet::Pad::Up},   {RETRO_DEVICE_ID_JOYPAD_DOWN, cabinet::Pad::Down},
    {RETRO_DEVICE_ID_JOYPAD_LEFT, cabinet::Pad::Left}, {RETRO_DEVICE_ID_JOYPAD_RIGHT, cabinet::Pad::Right},
};

void readPad(cabinet::Gamepad& g) {
    // One question for every button where the front end offers it.
    const std::uint32_t mask =
        core.bitmasks ? static_cast<std::uint16_t>(core.state(0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_MASK)) : 0;
    g.Buttons = {};
    for (const padMap& m : padButtons) {
        const bool on = core.bitmasks ? (mask >> m.Id & 1) != 0 : core.state(0, RETRO_DEVICE_JOYPAD, 0, m.Id) != 0;
        g.Buttons[static_cast<std::size_t>(m.To)] = g.Buttons[static_cast<std::size_t>(m.To)] || on;
    }
    const auto axis = [](unsigned id) {
        return static_cast<double>(core.state(0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT, id)) / 32768.0;
    };
    g.X = axis(RETRO_DEVICE_ID_ANALOG_X);
    g.Y = axis(RETRO_DEVICE_ID_ANALOG_Y);
}

// The front end's pointer, over the picture last shown, as the cabinet's
// mouse on its logical screen. The position follows only when the pointer
// moves, so that a resting pointer does not take the switch screen's focus
// from the pad.
void readPointer(cabinet::Input& in) {
    const auto px = core.state(0, RETRO_DEVICE_POINTER, 0, RETRO_DEVICE_ID_POINTER_X);
    const auto py = core.state(0, RETRO_DEVICE_POINTER, 0, RETRO_DEVICE_ID_POINTER_Y);
    const bool pressed = core.state(0, RETRO_DEVICE_POINTER, 0, RETRO_DEVICE_ID_POINTER_PRESSED) != 0 ||
                         core.state(0, RETRO_DEVICE_MOUSE, 0, RETRO_DEVICE_ID_MOUSE_LEFT) != 0;
    if (px != core.lastPX || py != core.lastPY || (pressed && !core.prevPressed)) {
        const auto toCanvas = [](std::int16_t v, unsigned size) {
            const std::int64_t c = (std::int64_t{v} + 0x7FFF) * size / pointerSpan;
            return static_cast<double>(std::clamp<std::int64_t>(c, 0, std::int64_t{size} - 1));
        };
        core.mouse = core.shown.ToScreen({toCanvas(px, core.shownW), toCanvas(py, core.shownH)});
        core.lastPX = px;
        core.lastPY = py;
    }
    in.Mouse = core.mouse;
    in.Click = pressed && !core.prevPressed;
    core.prevPressed = pressed;
}

// Hands the tick's sound over whole, as the audio output would convert it.
void playSound() {
    for (std::size_t n; (n = core.cab->TakeSound(core.sound)) > 0;) {
        for (std::size_t i = 0; i < n; i++) core.pcm[i] = board::ToPCM16(core.sound[i]);
        std::size_t done = 0;
        const std::size_t frames = n / 2;
        while (done < frames) {
            const std::size_t took = core.batch ? core.batch(core.pcm.data() + 2 * done, frames - done) : 0;
            if (took == 0) break;  // a front end that takes nothing more would hold the tick forever
            done += took;
        }
    }
}

// Tells the front end what each RetroPad button does: the controls the
// table gives its gamepad button alone ("Fire / DIP: change"). The
// texts are made once and kept, as the front end may keep their pointers.
void describeInput() {
    static const auto texts = [] {
        std::array<std::string, std::size(padButtons)> t;
        for (std::size_t i = 0; i < t.size(); i++) {
            const std::uint32_t bit = std::uint32_t{1} << static_cast<unsigned>(padButtons[i].To);
            for (const cabinet::Control& c : cabinet::Controls) {
                // The controls screen is the player's own remapping; in a
                // front end, the front end's does that.
                if (c.Chord || (c.Pads & bit) == 0 || c.When == cabinet::ActsOnControls) continue;
                if (!t[i].empty()) t[i] += " / ";
                t[i] += c.What;
            }
        }
        return t;
    }();
    static const auto desc = [] {
        std::array<retro_input_descriptor, std::size(padButtons) + 1> d{};
        std::size_t n = 0;
        for (std::size_t i = 0; i < texts.size(); i++)
            if (!texts[i].empty()) d[n++] = {0, RETRO_DEVICE_JOYPAD, 0, padButtons[i].Id, texts[i].c_str()};
        return d;  // ends with an empty one
    }();
    core.env(RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS, const_cast<retro_input_descriptor*>(desc.data()));
}

// Shows the panels' option only where it applies: not in the classic view.
// The front end calls this after the player changed an option; true when
// what the menu shows changed.
bool updateDisplay() {
    if (!core.env) return false;
    const char* view = variable(libretro::ViewKey);
    const bool shown = !(view && cabinet::ViewNamed(view) == cabinet::View::Classic);
    if (shown == core.panelsShown) return false;
    core.panelsShown = shown;
    retro_core_option_display d{libretro::PanelsKey, shown};
    core.env(RETRO_ENVIRONMENT_SET_CORE_OPTIONS_DISPLAY, &d);
    return true;
}

// The machine's memory as a front end's cheats and achievement sets address
// it: the program ROM at 0x0000, read-only; the video RAM's page 0 (the
// game's work RAM) at 0x4000, where the processor sees it; and page 1,
// which the board shows at 0x4000 only when it selects that page, at
// 0x14000, beyond the processor's 64 KiB, so that both have an address of
// their own. The pointers stay good while the game is loaded.
void describeMemory() {
    static std::array<retro_memory_descriptor, 3> descs{};
    const board::Board& b = core.cab->Machine();
    const std::span<std::uint8_t> page0 = core.cab->RAMPage(0), page1 = core.cab->RAMPage(1);
    descs[0] = {RETRO_MEMDESC_CONST, const_cast<std::uint8_t*>(b.ROM->Main.data()), 0, 0x0000, 0, 0,
                b.ROM->Main.size(), "ROM"};
    descs[1] = {RETRO_MEMDESC_SYSTEM_RAM, page0.data(), 0, 0x4000, 0, 0, page0.size(), "RAM"};
    descs[2] = {RETRO_MEMDESC_VIDEO_RAM, page1.data(), 0, 0x14000, 0, 0, page1.size(), "RAM1"};
    retro_memory_map map{descs.data(), static_cast<unsigned>(descs.size())};
    core.env(RETRO_ENVIRONMENT_SET_MEMORY_MAPS, &map);
    bool achievements = true;
    core.env(RETRO_ENVIRONMENT_SET_SUPPORT_ACHIEVEMENTS, &achievements);
}

}  // namespace

extern "C" {

unsigned retro_api_version(void) { return RETRO_API_VERSION; }

void retro_set_environment(retro_environment_t cb) {
    core.env = cb;
    // The options are constant; the front end keeps its pointers to them.
    // Each front end gets the newest form it knows, down to the oldest.
    unsigned version = 0;
    if (!cb(RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION, &version)) version = 0;
    bool set = false;
    if (version >= 2) set = cb(RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2, const_cast<retro_core_options_v2*>(libretro::OptionsV2()));
    if (!set && version >= 1)
        set = cb(RETRO_ENVIRONMENT_SET_CORE_OPTIONS, const_cast<retro_core_option_definition*>(libretro::DefinitionsV1()));
    if (!set) {
        const auto vars = libretro::Variables();
        cb(RETRO_ENVIRONMENT_SET_VARIABLES, const_cast<retro_variable*>(vars.data()));
    }
    retro_core_options_update_display_callback display{updateDisplay};
    cb(RETRO_ENVIRONMENT_SET_CORE_OPTIONS_UPDATE_DISPLAY_CALLBACK, &display);
    // One player on a RetroPad.
    static constexpr retro_controller_description pads[] = {{"RetroPad", RETRO_DEVICE_JOYPAD}};
    static constexpr retro_controller_info ports[] = {{pads, 1}, {nullptr, 0}};
    cb(RETRO_ENVIRONMENT_SET_CONTROLLER_INFO, const_cast<retro_controller_info*>(ports));
}

void retro_set_video_refresh(retro_video_refresh_t cb) { core.video = cb; }
void retro_set_audio_sample(retro_audio_sample_t) {}
void retro_set_audio_sample_batch(retro_audio_sample_batch_t cb) { core.batch = cb; }
void retro_set_input_poll(retro_input_poll_t cb) { core.poll = cb; }
void retro_set_input_state(retro_input_state_t cb) { core.state = cb; }

void retro_init(void) {
    retro_log_callback l{};
    if (core.env && core.env(RETRO_ENVIRONMENT_GET_LOG_INTERFACE, &l) && l.log) core.log = l.log;
}

void retro_deinit(void) {
    retro_unload_game();  // a front end that skipped it still gets the statistics saved
    core.log = logStderr;
}

void retro_get_system_info(retro_system_info* info) {
    *info = {};
    info->library_name = "Quelbar";
    info->library_version = QUELBAR_VERSION;
    info->valid_extensions = "zip";
    // The ROM set is read by the cabinet's own loader, from the archive itself.
    info->need_fullpath = true;
    info->block_extract = true;
}

void retro_get_system_av_info(retro_system_av_info* info) {
    *info = {};
    geometry(info->geometry);
    info->timing.fps = 60.0;
    info->timing.sample_rate = sampleRate;
}

void retro_set_controller_port_device(unsigned, unsigned) {}

void retro_reset(void) {
    if (core.cab) core.cab->ResetMachine();
}

bool retro_load_game(const retro_game_info* game) {
    retro_unload_game();  // one cabinet at a time
    if (game == nullptr || game->path == nullptr) {
        core.log(RETRO_LOG_ERROR, "a ROM set archive (.zip) is needed\n");
        return false;
    }
    int format = RETRO_PIXEL_FORMAT_XRGB8888;
    if (!core.env || !core.env(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format)) {
        core.log(RETRO_LOG_ERROR, "the front end cannot show 32-bit pixels\n");
        return false;
    }
    describeInput();

    cabinet::Options opt;
    opt.Paths = {game->path};
    opt.Embedded = true;
    // Statistics live in the front end's save folder. The settings are the
    // core options, which the front end keeps: a settings.json of the core's
    // own would be a second answer to the same questions.
    const char* saves = nullptr;
    if (core.env(RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY, &saves) && saves && *saves) {
        opt.ConfigDir = saves;
    } else {
        opt.KeepFiles = false;
    }
    opt.KeepSettings = false;
    // Leaving is the front end's business (its own menu and hotkeys): Back +
    // Start held does nothing here, rather than drop the game.
    opt.PadQuit = false;
    // The cabinet's messages (a save that failed, a damaged file kept aside)
    // go to the front end's log with the rest.
    opt.Log = [](cabinet::LogLevel level, std::string_view text) { say(retroLevel(level), std::string(text)); };
    auto made = cabinet::New(opt, nullptr);
    for (const assets::ShortEntry& e : made.Short) say(RETRO_LOG_WARN, assets::ShortText(e));
    if (!made.Cab) {
        say(RETRO_LOG_ERROR, made.Error);
        retro_message m{made.Error.c_str(), messageFrames};
        core.env(RETRO_ENVIRONMENT_SET_MESSAGE, &m);
        return false;
    }
    if (!made.Notice.empty()) say(RETRO_LOG_INFO, made.Notice);
    core.cab = std::move(made.Cab);
    core.pixels.assign(std::size_t{maxW} * maxH, 0);
    // The ring never holds more than its limit; taking that much at once
    // empties it in one go.
    const std::size_t ringMax = static_cast<std::size_t>(core.cab->SampleRate() / 2) + 2;
    core.sound.assign(ringMax, 0.0f);
    core.pcm.assign(ringMax, 0);
    core.stateBuf.reserve(stateSize);
    core.shownW = core.shownH = 0;
    core.lastPX = core.lastPY = 0;
    core.mouse = {};
    core.prevPressed = false;
    core.applied = {};
    applyOptions(true);
    core.panelsShown = true;
    (void)updateDisplay();
    describeMemory();
    // Front ends answer this one by its result alone, some without touching data.
    bool masks = true;
    core.bitmasks = core.env(RETRO_ENVIRONMENT_GET_INPUT_BITMASKS, &masks);
    // States are one size for the whole run, complete, and the same bytes
    // on every platform: no quirk to declare.
    std::uint64_t quirks = 0;
    core.env(RETRO_ENVIRONMENT_SET_SERIALIZATION_QUIRKS, &quirks);
    present(false);
    return true;
}

bool retro_load_game_special(unsigned, const retro_game_info*, size_t) { return false; }

void retro_unload_game(void) {
    if (!core.cab) return;
    core.cab->Close();  // saves the statistics
    core.cab.reset();
}

void retro_run(void) {
    if (!core.cab) return;
    if (core.poll) core.poll();
    bool changed = false;
    if (core.env && core.env(RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE, &changed) && changed) {
        applyOptions(false);
        (void)updateDisplay();  // for a front end without the display callback
    }
    cabinet::Input in;
    if (core.state) {
        readPad(in.Pads[0]);
        in.NumPads = 1;
        readPointer(in);
    }
    // A frame the front end hides (its own run-ahead runs such frames) is
    // neither heard nor seen: its sound is not made and its picture not
    // composed; the machine runs it all the same. Bit 0 asks for the
    // picture, bit 1 for the sound; a front end that does not answer wants
    // both.
    int av = 3;
    if (!core.env || !core.env(RETRO_ENVIRONMENT_GET_AUDIO_VIDEO_ENABLE, &av)) av = 3;
    const bool seen = (av & 1) != 0, heard = (av & 2) != 0;
    core.cab->SetHeard(heard);
    (void)core.cab->Update(in, core.win);
    if (heard) playSound();
    if (seen) present(true);  // else the last picture goes out again
    if (core.video)
        core.video(core.pixels.data(), core.shownW, core.shownH, std::size_t{core.shownW} * sizeof(std::uint32_t));
}

size_t retro_serialize_size(void) { return stateSize; }

bool retro_serialize(void* data, size_t size) {
    // The front end hands over the size retro_serialize_size reported; a
    // smaller buffer is refused whole, not filled in part.
    if (!core.cab || data == nullptr || size < stateSize) return false;
    core.cab->SaveState(core.stateBuf);
    if (core.stateBuf.size() > size) return false;
    auto* out = static_cast<std::uint8_t*>(data);
    std::memcpy(out, core.stateBuf.data(), core.stateBuf.size());
    std::memset(out + core.stateBuf.size(), 0, size - core.stateBuf.size());
    return true;
}

bool retro_unserialize(const void* data, size_t size) {
    if (!core.cab) return false;
    if (data == nullptr || size < cabinet::StateHeaderSize) {
        core.log(RETRO_LOG_WARN, "not a save state of this core: %zu bytes\n", size);
        return false;
    }
    // The state's own length is in its header; the rest is padding.
    const auto* in = static_cast<const std::uint8_t*>(data);
    std::uint32_t payload = 0;
    for (int i = 3; i >= 0; i--) payload = payload << 8 | in[12 + i];
    if (payload > cabinet::StateMaxPayload || payload > size - cabinet::StateHeaderSize) {
        core.log(RETRO_LOG_WARN, "not a save state of this core\n");
        return false;
    }
    const cabinet::StateResult r = core.cab->LoadState({in, cabinet::StateHeaderSize + payload});
    if (!r.Ok()) core.log(RETRO_LOG_WARN, "%s\n", r.Error.c_str());
    return r.Ok();
}

void retro_cheat_reset(void) {}
void retro_cheat_set(unsigned, bool, const char*) {}

unsigned retro_get_region(void) { return RETRO_REGION_NTSC; }

void* retro_get_memory_data(unsigned id) {
    // Page 0 of the video RAM is the game's work RAM.
    if (id == RETRO_MEMORY_SYSTEM_RAM && core.cab) return core.cab->WorkRAM().data();
    return nullptr;
}

size_t retro_get_memory_size(unsigned id) {
    if (id == RETRO_MEMORY_SYSTEM_RAM && core.cab) return core.cab->WorkRAM().size();
    return 0;
}

}  // extern "C"
