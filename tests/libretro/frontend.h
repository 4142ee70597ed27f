/*
 * The core knows nothing of the class: it gets plain static callbacks, which reach the one
 * Frontend through current. Construction finds the entry points, lets the test set its answers,
 * registers the callbacks and starts the core; Load then gives it a game, and each run() plays one
 * frame. During those calls the core calls back into environment, state, video and batch, which
 * read the answer fields and add to the record fields. Since current holds a single pointer, only
 * one opened front end may live at a time.
 */
#pragma once
// A small libretro front end for the tests: loads a core through the
// dynamic loader as any front end does (on Windows, as a DLL), answers its
// environment questions from plain fields, feeds it a RetroPad and a
// pointer, and keeps every picture, sample, message and log line it gets.
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "libretro/retro.h"

namespace testfe {

// A core option as the front end keeps it, from any generation of the call.
struct OptionDef {
    // keep() turns a null from the core into an empty string. DescCategorized and Category are
    // filled only from the V2 call.
    std::string Key, Desc, DescCategorized, Info, Category, Default;
    std::vector<std::pair<std::string, std::string>> Values;  // value, label
};

// Equality compares the size and all 32 bits of each pixel, so a difference in a byte that is not
// shown counts too.
struct Frame {
    unsigned W = 0, H = 0;
    std::vector<std::uint32_t> Pixels;  // W x H, rows packed
    friend bool operator==(const Frame&, const Frame&) = default;
};

class Frontend;
// libretro's callbacks carry no context argument, so a global has to say which object they belong
// to.
inline Frontend* current = nullptr;  // the front end the callbacks talk to

class Frontend {
public:
    // What the front end answers.
    std::map<std::string, std::string> Options;  // GET_VARIABLE; absent keys get no answer
    // Changing Options does not set this: a test sets both, or a core that waits for the update
    // flag will not read the new value.
    bool OptionsChanged = false;                 // GET_VARIABLE_UPDATE, cleared when asked
    std::string SaveDir;                         // empty: no save directory
    // An answer is a set of bits (bit 0 video, bit 1 audio), so 0 is a real answer and "none"
    // needs -1.
    int AudioVideo = -1;                         // GET_AUDIO_VIDEO_ENABLE's answer; -1: none
    std::array<bool, 16> Pad{};                  // the RetroPad of port 0, by button id
    std::int16_t StickX = 0, StickY = 0;         // its left stick
    std::int16_t PointerX = 0, PointerY = 0;
    bool PointerPressed = false;
    // 1 takes SET_CORE_OPTIONS alone, 2 or more takes V2 as well. With 1, a core that tries V2
    // first is told false and has to fall back to the older call.
    unsigned OptionsVersion = 0;                 // GET_CORE_OPTIONS_VERSION's answer; 0: not known
    bool RefuseV2 = false;                       // answers the version but not SET_CORE_OPTIONS_V2
    bool Bitmasks = false;                       // answers GET_INPUT_BITMASKS
    bool OffersLog = true;                       // answers GET_LOG_INTERFACE

    // What the core told it.
    std::vector<Frame> Frames;
    // Two entries make one audio frame, so the number of frames is Samples.size() / 2.
    std::vector<std::int16_t> Samples;  // interleaved stereo
    // Only the structs are copied: key and value still point at the core's own strings, so read
    // them while the core is loaded.
    std::vector<retro_variable> Variables;
    std::vector<std::string> Messages, Log;
    std::vector<retro_game_geometry> Geometries;  // SET_GEOMETRY calls, in order
    std::vector<std::pair<unsigned, std::string>> Descriptors;  // the RetroPad's buttons by id, as last described
    int PixelFormat = -1;
    std::vector<OptionDef> Definitions;                         // from SET_CORE_OPTIONS or _V2
    std::vector<std::pair<std::string, std::string>> Categories;  // key, description
    std::map<std::string, bool> Shown;                          // SET_CORE_OPTIONS_DISPLAY, by key
    // A function inside the core, not to be called once the library is closed.
    bool (*UpdateDisplay)() = nullptr;
    std::vector<std::vector<std::pair<std::string, unsigned>>> Ports;  // SET_CONTROLLER_INFO
    // Copies of the descriptors, whose pointers still lead into the core's memory.
    std::vector<retro_memory_descriptor> MemoryMap;
    bool Achievements = false;
    std::int64_t Quirks = -1;                                   // SET_SERIALIZATION_QUIRKS; -1: never told
    // Counts port 0 only; a question for the whole mask counts as one, so sixteen single questions
    // and one mask question show as 16 and 1.
    std::int64_t JoypadQueries = 0;                             // input state questions for the RetroPad

    // Check this first after construction: when it is not empty the core was not started, and some
    // or all entry points are null.
    std::string Error;  // why the core could not be opened

    // answer: sets what the front end answers before the core first asks.
    explicit Frontend(const std::string& path, void (*answer)(Frontend&) = nullptr) {
#ifdef _WIN32
        lib = LoadLibraryA(path.c_str());
        if (!lib) {
            Error = "cannot load " + path + ": error " + std::to_string(GetLastError());
            return;
        }
#else
        // RTLD_NOW resolves the core's symbols here, so that a missing one fails the load instead
        // of a later call. RTLD_LOCAL keeps its names from serving libraries loaded after it.
        lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            Error = dlerror();
            return;
        }
#endif
        // Set before the first call into the core, which may ask its environment questions from
        // inside set_environment.
        current = this;
        // The chain stops at the first name not found, so Error names that one and the pointers
        // after it stay null.
        const bool ok = find(api_version, "retro_api_version") && find(set_environment, "retro_set_environment") &&
                        find(set_video_refresh, "retro_set_video_refresh") &&
                        find(set_audio_sample, "retro_set_audio_sample") &&
                        find(set_audio_sample_batch, "retro_set_audio_sample_batch") &&
                        find(set_input_poll, "retro_set_input_poll") && find(set_input_state, "retro_set_input_state") &&
                        find(init, "retro_init") && find(deinit, "retro_deinit") &&
                        find(get_system_info, "retro_get_system_info") &&
                        find(get_system_av_info, "retro_get_system_av_info") && find(reset, "retro_reset") &&
                        find(run, "retro_run") && find(serialize_size, "retro_serialize_size") &&
                        find(serialize, "retro_serialize") && find(unserialize, "retro_unserialize") &&
                        find(load_game, "retro_load_game") && find(unload_game, "retro_unload_game") &&
                        find(get_memory_data, "retro_get_memory_data") &&
                        find(get_memory_size, "retro_get_memory_size");
        if (!ok) return;
        // Answers set after construction come too late for what the core asks in set_environment
        // or init.
        if (answer) answer(*this);
        set_environment(environment);
        set_video_refresh(video);
        set_audio_sample(sample);
        set_audio_sample_batch(batch);
        set_input_poll(poll);
        set_input_state(state);
        init();
    }
    // The order matters: the game goes before the core, and the library last, since its code is
    // gone after that. current is cleared at the end because the core may still log or ask while
    // it shuts down. A front end whose library did not load leaves current alone.
    ~Frontend() {
        if (!lib) return;
        if (loaded) unload_game();
        if (init) deinit();
#ifdef _WIN32
        FreeLibrary(lib);
#else
        dlclose(lib);
#endif
        current = nullptr;
    }
    // A copy would share the library handle and shut the core down twice.
    Frontend(const Frontend&) = delete;
    Frontend& operator=(const Frontend&) = delete;

    // Passes only the path, with no data and size 0, so the core has to open the file itself.
    // loaded keeps the result, so that unload_game is called only after a load that worked.
    bool Load(const std::string& romPath) {
        retro_game_info g{romPath.c_str(), nullptr, 0, nullptr};
        loaded = load_game(&g);
        return loaded;
    }
    // Clearing loaded makes a second call, and the destructor's own unloading, do nothing.
    void Unload() {
        if (loaded) unload_game();
        loaded = false;
    }

    // The entry points, as the loader found them.
    unsigned (*api_version)() = nullptr;
    void (*set_environment)(retro_environment_t) = nullptr;
    void (*set_video_refresh)(retro_video_refresh_t) = nullptr;
    void (*set_audio_sample)(retro_audio_sample_t) = nullptr;
    void (*set_audio_sample_batch)(retro_audio_sample_batch_t) = nullptr;
    void (*set_input_poll)(retro_input_poll_t) = nullptr;
    void (*set_input_state)(retro_input_state_t) = nullptr;
    void (*init)() = nullptr;
    void (*deinit)() = nullptr;
    void (*get_system_info)(retro_system_info*) = nullptr;
    void (*get_system_av_info)(retro_system_av_info*) = nullptr;
    void (*reset)() = nullptr;
    void (*run)() = nullptr;
    size_t (*serialize_size)() = nullptr;
    bool (*serialize)(void*, size_t) = nullptr;
    bool (*unserialize)(const void*, size_t) = nullptr;
    bool (*load_game)(const retro_game_info*) = nullptr;
    void (*unload_game)() = nullptr;
    void* (*get_memory_data)(unsigned) = nullptr;
    size_t (*get_memory_size)(unsigned) = nullptr;

private:
#ifdef _WIN32
    HMODULE lib = nullptr;
#else
    void* lib = nullptr;
#endif
    bool loaded = false;

    // F comes from the member passed in, so the declared signature is taken on trust: the loader
    // checks the name only.
    template <typename F>
    bool find(F& f, const char* name) {
#ifdef _WIN32
        f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(lib, name)));
#else
        f = reinterpret_cast<F>(dlsym(lib, name));
#endif
        if (!f) Error = std::string("missing ") + name;
        return f != nullptr;
    }

    static OptionDef keep(const char* key, const char* desc, const char* descCat, const char* info, const char* cat,
                          const retro_core_option_value* values, const char* def) {
        const auto str = [](const char* s) { return s ? std::string(s) : std::string(); };
        OptionDef o{str(key), str(desc), str(descCat), str(info), str(cat), str(def), {}};
        // The list ends at a null value or at the array's full length. The index is tested first,
        // so a full array is not read past its end.
        for (std::size_t i = 0; i < RETRO_NUM_CORE_OPTION_VALUES_MAX && values[i].value; i++)
            o.Values.emplace_back(values[i].value, str(values[i].label));
        return o;
    }

    // The level is dropped, and a line longer than 1023 characters is cut to fit the buffer.
    static void log(enum retro_log_level, const char* fmt, ...) {
        char buf[1024];
        va_list ap;
        va_start(ap, fmt);
        std::vsnprintf(buf, sizeof buf, fmt, ap);
        va_end(ap);
        current->Log.emplace_back(buf);
    }

    // What data points at depends on cmd. False tells the core that the call is unknown or has no
    // answer, and data is then left untouched.
    static bool environment(unsigned cmd, void* data) {
        Frontend& f = *current;
        switch (cmd) {
        case RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION:
            if (f.OptionsVersion == 0) return false;
            *static_cast<unsigned*>(data) = f.OptionsVersion;
            return true;
        case RETRO_ENVIRONMENT_SET_CORE_OPTIONS:
            if (f.OptionsVersion < 1) return false;
            for (auto* d = static_cast<const retro_core_option_definition*>(data); d->key; d++)
                f.Definitions.push_back(keep(d->key, d->desc, nullptr, d->info, nullptr, d->values, d->default_value));
            return true;
        case RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2: {
            if (f.OptionsVersion < 2 || f.RefuseV2) return false;
            const auto* o = static_cast<const retro_core_options_v2*>(data);
            // The categories may be null, for a core that has none; the definitions may not. Both
            // lists end at a null key.
            for (auto* c = o->categories; c && c->key; c++) f.Categories.emplace_back(c->key, c->desc ? c->desc : "");
            for (auto* d = o->definitions; d->key; d++)
                f.Definitions.push_back(
                    keep(d->key, d->desc, d->desc_categorized, d->info, d->category_key, d->values, d->default_value));
            return true;
        }
        case RETRO_ENVIRONMENT_SET_CORE_OPTIONS_DISPLAY: {
            const auto* d = static_cast<const retro_core_option_display*>(data);
            f.Shown[d->key] = d->visible;
            return true;
        }
        case RETRO_ENVIRONMENT_SET_CORE_OPTIONS_UPDATE_DISPLAY_CALLBACK:
            f.UpdateDisplay = data ? static_cast<const retro_core_options_update_display_callback*>(data)->callback : nullptr;
            return true;
        case RETRO_ENVIRONMENT_SET_CONTROLLER_INFO:
            f.Ports.clear();
            // The list of ports ends at an entry with null types. Clearing first means that the
            // last call counts.
            for (auto* p = static_cast<const retro_controller_info*>(data); p->types; p++) {
                f.Ports.emplace_back();
                for (unsigned i = 0; i < p->num_types; i++) f.Ports.back().emplace_back(p->types[i].desc, p->types[i].id);
            }
            return true;
        case RETRO_ENVIRONMENT_SET_MEMORY_MAPS: {
            const auto* m = static_cast<const retro_memory_map*>(data);
            f.MemoryMap.assign(m->descriptors, m->descriptors + m->num_descriptors);
            return true;
        }
        case RETRO_ENVIRONMENT_SET_SUPPORT_ACHIEVEMENTS: f.Achievements = *static_cast<const bool*>(data); return true;
        case RETRO_ENVIRONMENT_SET_SERIALIZATION_QUIRKS:
            f.Quirks = static_cast<std::int64_t>(*static_cast<const std::uint64_t*>(data));
            return true;
        case RETRO_ENVIRONMENT_GET_INPUT_BITMASKS: return f.Bitmasks;
        case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT: f.PixelFormat = *static_cast<int*>(data); return true;
        case RETRO_ENVIRONMENT_SET_VARIABLES:
            for (auto* v = static_cast<const retro_variable*>(data); v->key; v++) f.Variables.push_back(*v);
            return true;
        case RETRO_ENVIRONMENT_GET_VARIABLE: {
            auto* v = static_cast<retro_variable*>(data);
            const auto it = f.Options.find(v->key);
            if (it == f.Options.end()) return false;
            // The core gets a pointer into the map's own string: adding other keys leaves it
            // valid, but changing or erasing this option may not.
            v->value = it->second.c_str();
            return true;
        }
        case RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE:
            *static_cast<bool*>(data) = f.OptionsChanged;
            // One change is reported once; the next question gets false until a test sets the flag
            // again.
            f.OptionsChanged = false;
            return true;
        case RETRO_ENVIRONMENT_GET_LOG_INTERFACE:
            if (!f.OffersLog) return false;
            static_cast<retro_log_callback*>(data)->log = log;
            return true;
        case RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY:
            if (f.SaveDir.empty()) return false;
            *static_cast<const char**>(data) = f.SaveDir.c_str();
            return true;
        case RETRO_ENVIRONMENT_GET_AUDIO_VIDEO_ENABLE:
            if (f.AudioVideo < 0) return false;
            *static_cast<int*>(data) = f.AudioVideo;
            return true;
        case RETRO_ENVIRONMENT_SET_MESSAGE: f.Messages.emplace_back(static_cast<const retro_message*>(data)->msg); return true;
        case RETRO_ENVIRONMENT_SET_GEOMETRY: f.Geometries.push_back(*static_cast<const retro_game_geometry*>(data)); return true;
        case RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS:
            // Each call replaces the whole set, and only port 0's RetroPad is kept.
            f.Descriptors.clear();
            for (auto* d = static_cast<const retro_input_descriptor*>(data); d->description; d++) {
                if (d->port == 0 && d->device == RETRO_DEVICE_JOYPAD && d->index == 0)
                    f.Descriptors.emplace_back(d->id, d->description);
            }
            return true;
        default: return false;
        }
    }
    // Reads four bytes a pixel whatever PixelFormat says, so the core must have chosen XRGB8888.
    // GET_CAN_DUPE gets false from environment's default, so a core should not send null for a
    // repeated picture.
    static void video(const void* data, unsigned w, unsigned h, size_t pitch) {
        Frame fr{w, h, std::vector<std::uint32_t>(std::size_t{w} * h)};
        for (unsigned y = 0; y < h; y++) {
            // pitch is in bytes and may be wider than the picture. With w 426 and pitch 2048, row
            // 1 is read from byte 2048 and stored from pixel 426.
            const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(data) + y * pitch);
            std::copy(row, row + w, fr.Pixels.begin() + std::ptrdiff_t{y} * w);
        }
        current->Frames.push_back(std::move(fr));
    }
    static void sample(std::int16_t l, std::int16_t r) {
        current->Samples.push_back(l);
        current->Samples.push_back(r);
    }
    static size_t batch(const std::int16_t* data, size_t frames) {
        // frames counts stereo pairs: 800 frames add 1600 values. Returning the full count tells
        // the core that nothing is left to send again.
        current->Samples.insert(current->Samples.end(), data, data + 2 * frames);
        return frames;
    }
    // Nothing to fetch: the test sets the input fields before run(), and they hold until it
    // changes them.
    static void poll() {}
    static std::int16_t state(unsigned port, unsigned device, unsigned index, unsigned id) {
        const Frontend& f = *current;
        if (port != 0) return 0;
        switch (device) {
        case RETRO_DEVICE_JOYPAD:
            current->JoypadQueries++;
            if (id == RETRO_DEVICE_ID_JOYPAD_MASK) {
                if (!f.Bitmasks) return 0;
                int m = 0;
                // Bit i is button id i: B (0) and A (8) held give 1 + 256 = 257. Id 15 lands on
                // the sign bit, so the result can be negative and is to be read bit by bit.
                for (std::size_t i = 0; i < f.Pad.size(); i++) m |= f.Pad[i] ? 1 << i : 0;
                return static_cast<std::int16_t>(m);
            }
            // The range test comes first, so an id past the sixteen buttons reads as not held.
            return id < f.Pad.size() && f.Pad[id] ? 1 : 0;
        case RETRO_DEVICE_ANALOG:
            // The right stick and the analog buttons read as 0.
            if (index != RETRO_DEVICE_INDEX_ANALOG_LEFT) return 0;
            return id == RETRO_DEVICE_ID_ANALOG_X ? f.StickX : id == RETRO_DEVICE_ID_ANALOG_Y ? f.StickY : 0;
        case RETRO_DEVICE_POINTER:
            if (id == RETRO_DEVICE_ID_POINTER_X) return f.PointerX;
            if (id == RETRO_DEVICE_ID_POINTER_Y) return f.PointerY;
            // index is not looked at, so each touch asked for gets the same pointer; ids other
            // than these three read as 0.
            return id == RETRO_DEVICE_ID_POINTER_PRESSED && f.PointerPressed ? 1 : 0;
        default: return 0;
        }
    }
};

}  // namespace testfe
