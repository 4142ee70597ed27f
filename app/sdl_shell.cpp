#include "app/sdl_shell.h"

#include <SDL_opengl.h>

#if defined(__linux__)
#include <dlfcn.h>
#endif

#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>

#include "app/native.h"
#include "app/padmap.h"
#include "app/present.h"
#include "app/program.h"
#include "cabinet/ring.h"

namespace app {
namespace {

using cabinet::Key;
using cabinet::Pad;

// Keys by physical position, so that the controls sit in the same place on
// every keyboard layout. SDL's scancodes below 256 are the keyboard's usage
// codes, the cabinet's own numbering; the ones above are media keys and the
// like, which no control uses.
constexpr bool findKey(SDL_Scancode code, Key& k) {
    if (code <= SDL_SCANCODE_UNKNOWN || code >= static_cast<SDL_Scancode>(cabinet::KeyCount)) return false;
    k = static_cast<Key>(code);
    return true;
}

static_assert(SDL_SCANCODE_A == 0x04 && SDL_SCANCODE_1 == 0x1E && SDL_SCANCODE_RETURN == 0x28 &&
                  SDL_SCANCODE_GRAVE == 0x35 && SDL_SCANCODE_F1 == 0x3A && SDL_SCANCODE_PAUSE == 0x48 &&
                  SDL_SCANCODE_UP == 0x52 && SDL_SCANCODE_KP_0 == 0x62 && SDL_SCANCODE_F24 == 0x73 &&
                  SDL_SCANCODE_LCTRL == 0xE0 && SDL_SCANCODE_RGUI == 0xE7,
              "SDL's scancodes are the usage codes");

constexpr bool everyControlKeyFound() {
    for (const cabinet::Control& c : cabinet::Controls) {
        for (Key want : c.Keys) {
            Key got{};
            if (want != Key::None && (!findKey(static_cast<SDL_Scancode>(want), got) || got != want)) return false;
        }
    }
    return true;
}
static_assert(everyControlKeyFound(), "each key of the controls has its SDL scancode");

// SDL's game controller buttons are named by position, like the standard
// gamepad layout the cabinet reads.
struct buttonMap {
    SDL_GameControllerButton Button;
    Pad P;
};
constexpr std::array<buttonMap, 15> buttonMaps{{
    {SDL_CONTROLLER_BUTTON_A, Pad::A},
    {SDL_CONTROLLER_BUTTON_B, Pad::B},
    {SDL_CONTROLLER_BUTTON_X, Pad::X},
    {SDL_CONTROLLER_BUTTON_Y, Pad::Y},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, Pad::LB},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, Pad::RB},
    {SDL_CONTROLLER_BUTTON_BACK, Pad::Back},
    {SDL_CONTROLLER_BUTTON_START, Pad::Start},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, Pad::LS},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, Pad::RS},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, Pad::Up},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, Pad::Down},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, Pad::Left},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, Pad::Right},
    {SDL_CONTROLLER_BUTTON_GUIDE, Pad::Guide},
}};

// SDL's axes run from -32768 to 32767.
double axis(SDL_GameController* c, SDL_GameControllerAxis a) {
    return std::clamp(static_cast<double>(SDL_GameControllerGetAxis(c, a)) / 32767.0, -1.0, 1.0);
}

cabinet::Outcome sdlError(const char* what) { return {std::string(what) + ": " + SDL_GetError()}; }

// The OpenGL renderer's own name ("llvmpipe (...)" and the like), asked of
// the context the renderer just made current; empty when there is none.
std::string glRenderer() {
    using getString = const GLubyte*(GLAPIENTRY*)(GLenum);
    void* fn = SDL_GL_GetProcAddress("glGetString");
    if (!fn || !SDL_GL_GetCurrentContext()) return {};
    getString f = nullptr;
    std::memcpy(&f, &fn, sizeof f);
    const GLubyte* name = f(GL_RENDERER);
    return name ? std::string(reinterpret_cast<const char*>(name)) : std::string();
}

#if defined(__linux__)
// libasound reports each step of a failed device search on the standard
// error by itself, eight lines for a machine without a sound card, before
// SDL hands the reason back; the program logs that reason in one line. The
// library is SDL's, loaded privately, so its handler is reached by name.
class quietALSA {
public:
    quietALSA() {
        lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);
        if (lib) set = reinterpret_cast<setHandler>(dlsym(lib, "snd_lib_error_set_handler"));
        if (set) set(&quiet);
    }
    quietALSA(const quietALSA&) = delete;
    quietALSA& operator=(const quietALSA&) = delete;
    ~quietALSA() {
        if (set) set(nullptr);  // the library's own handler again
        if (lib) dlclose(lib);
    }

private:
    using handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using setHandler = int (*)(handler);
    static void quiet(const char*, int, const char*, int, const char*, ...) {}
    void* lib = nullptr;
    setHandler set = nullptr;
};
#else
struct quietALSA {
    quietALSA() {}  // nothing to quieten elsewhere
};
#endif

}  // namespace

SDLShell::~SDLShell() {
    for (std::size_t i = 0; i < numPads; i++) SDL_GameControllerClose(pads[i]);
    if (tex) SDL_DestroyTexture(tex);
    if (full) SDL_DestroyTexture(full);
    if (ren) SDL_DestroyRenderer(ren);
    if (win) SDL_DestroyWindow(win);
    if (videoUp) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
}

cabinet::Outcome StartVideo() {
    ForgiveGoneWindows();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return sdlError("video");
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    const char* got = SDL_GetCurrentVideoDriver();
    if ((asked != nullptr && *asked != '\0') || got == nullptr || std::string_view(got) != "offscreen") return {};
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    std::string named;
    for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* v = SDL_getenv(var);
        if (v == nullptr || *v == '\0') continue;
        named += named.empty() ? "cannot reach " : " nor ";
        named += std::string(var) + "=" + v;
    }
    return {"no display to show the window on: " +
            (named.empty() ? std::string("neither DISPLAY nor WAYLAND_DISPLAY is set") : named) +
            " (SDL_VIDEODRIVER=offscreen runs the program without a window)"};
}

cabinet::Outcome SDLShell::Open(const WindowSpec& spec) {
    if (cabinet::Outcome started = StartVideo(); !started.Ok()) return started;
    videoUp = true;
    // Without gamepad support the keyboard still plays.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
        // Before any pad is opened, so that the player's mappings apply.
        if (const std::string said = AddPadMappings(padMappings); !said.empty()) LogLine(said);
    }

    Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI;
    if (spec.Resizable) flags |= SDL_WINDOW_RESIZABLE;
    win = SDL_CreateWindow(spec.Title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, spec.W, spec.H, flags);
    if (!win) return sdlError("window");
    // Where presents wait for the refresh the loop ticks by it (see
    // refreshHz); elsewhere it paces itself by the clock. A system without
    // acceleration still gets a picture.
    ren = SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!ren) ren = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
    if (!ren) return sdlError("renderer");
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(ren, &info);
    const std::string_view name = info.name ? info.name : "";
    // A renderer on the processor spends most of a core scaling and
    // presenting through OpenGL; drawing the window's pixels directly costs
    // a small part of that. QUELBAR_PRESENT=renderer or =surface overrides
    // the choice (for comparing the two).
    const char* force = SDL_getenv("QUELBAR_PRESENT");
    const bool pixels = force && *force ? std::string_view(force) == "surface"
                                        : SoftwareRenderer(name, name.substr(0, 6) == "opengl" ? glRenderer() : "");
    if (pixels) return usePixels();
    SDL_SetRenderDrawColor(ren, 0, 0, 0, 255);
    SDL_RenderClear(ren);
    SDL_RenderPresent(ren);
    return {};
}

cabinet::Outcome SDLShell::usePixels() {
    SDL_DestroyRenderer(ren);
    ren = nullptr;
    // Unaccelerated, the window's pixels go to the screen as shared-memory
    // images instead of once more through OpenGL.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Surface* surf = SDL_GetWindowSurface(win);
    if (!surf) return sdlError("window surface");
    if (surf->format->BytesPerPixel != 4) {
        return {"window surface: " + std::to_string(surf->format->BitsPerPixel) + " bits per pixel, only 32 are drawn"};
    }
    return presentSurface({});
}

double SDLShell::pixelsPerPoint() const {
    int ww = 0, wh = 0, ow = 0, oh = 0;
    SDL_GetWindowSize(win, &ww, &wh);
    if (ren) {
        if (SDL_GetRendererOutputSize(ren, &ow, &oh) != 0) return 1;
    } else {
#if SDL_VERSION_ATLEAST(2, 26, 0)
        SDL_GetWindowSizeInPixels(win, &ow, &oh);
#else
        SDL_GetWindowSize(win, &ow, &oh);
#endif
    }
    if (ww <= 0) return 1;
    return static_cast<double>(ow) / static_cast<double>(ww);
}

bool SDLShell::FullScreen() const {
    return (SDL_GetWindowFlags(win) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
}

cabinet::Outcome SDLShell::SetFullScreen(bool on) {
    int oldW = 0, oldH = 0;
    const bool native = NativeSize(win, oldW, oldH);
    // A refusal leaves the window as it was.
    if (SDL_SetWindowFullscreen(win, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return {SDL_GetError()};
    dirty = true;
    if (native && !settle(oldW, oldH)) return {"no window manager"};
    return {};
}

bool SDLShell::settle(int oldW, int oldH) {
    // SDL takes the switch as done and the window as the size it asked for.
    // Only a window manager carries it out, though: on an X server without
    // one the window keeps its size and SDL would draw for a size it does
    // not have. Give the window system a moment to act, then make SDL's idea
    // the real one.
    int w = oldW, h = oldH;
    const Uint64 end = SDL_GetTicks64() + 300;
    while (NativeSize(win, w, h) && w == oldW && h == oldH && SDL_GetTicks64() < end) SDL_Delay(10);
    SDL_PumpEvents();  // takes in the size the window system reported, if any
    if (!NativeSize(win, w, h)) return true;
    int sw = 0, sh = 0;
    SDL_GetWindowSize(win, &sw, &sh);
    if (w == sw && h == sh) return true;
    // Nothing carried the switch out: the window stays as it is, windowed.
    if (FullScreen()) (void)SDL_SetWindowFullscreen(win, 0);
    SDL_SetWindowSize(win, w, h);
    return false;
}

void SDLShell::SetCursorVisible(bool visible) {
    // The cabinet sets the state every tick; the window system hears only changes.
    const int v = visible ? 1 : 0;
    if (v == cursorShown) return;
    cursorShown = v;
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void SDLShell::addPad(int deviceIndex) {
    // Only devices with a standard-layout mapping count as gamepads.
    if (!SDL_IsGameController(deviceIndex)) return;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    for (std::size_t i = 0; i < numPads; i++) {
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pads[i])) == id) return;
    }
    if (numPads == pads.size()) return;
    SDL_GameController* c = SDL_GameControllerOpen(deviceIndex);
    if (c) pads[numPads++] = c;
}

void SDLShell::removePad(SDL_JoystickID id) {
    for (std::size_t i = 0; i < numPads; i++) {
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pads[i])) != id) continue;
        SDL_GameControllerClose(pads[i]);
        // Keep the others in the order they came.
        std::copy(pads.begin() + static_cast<std::ptrdiff_t>(i) + 1, pads.begin() + static_cast<std::ptrdiff_t>(numPads),
                  pads.begin() + static_cast<std::ptrdiff_t>(i));
        pads[--numPads] = nullptr;
        return;
    }
}

void SDLShell::readPads(cabinet::Input& in) {
    in.NumPads = numPads;
    for (std::size_t i = 0; i < numPads; i++) {
        SDL_GameController* c = pads[i];
        cabinet::Gamepad& g = in.Pads[i];
        g.Buttons.fill(false);
        for (const buttonMap& m : buttonMaps) {
            g.Buttons[static_cast<std::size_t>(m.P)] = SDL_GameControllerGetButton(c, m.Button) != 0;
        }
        // The standard layout has the triggers as buttons.
        g.Buttons[static_cast<std::size_t>(Pad::LT)] = TriggerDown(axis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
        g.Buttons[static_cast<std::size_t>(Pad::RT)] = TriggerDown(axis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
        g.X = axis(c, SDL_CONTROLLER_AXIS_LEFTX);
        g.Y = axis(c, SDL_CONTROLLER_AXIS_LEFTY);
    }
}

bool SDLShell::handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
        return false;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        Key k{};
        if (!findKey(e.key.keysym.scancode, k)) break;
        if (e.type == SDL_KEYDOWN) {
            latch.KeyDown(k, e.key.repeat != 0);
        } else {
            latch.KeyUp(k);
        }
        break;
    }
    // SDL also turns touches into mouse events; those are left out, or one
    // tap would count both as a touch and as a click.
    case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;
        latch.MouseMove(e.motion.x * pixelsPerPoint(), e.motion.y * pixelsPerPoint());
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        latch.MouseMove(e.button.x * pixelsPerPoint(), e.button.y * pixelsPerPoint());
        latch.MouseDown();
        break;
    case SDL_FINGERDOWN: {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(win, &ww, &wh);
        const double k = pixelsPerPoint();
        latch.Touch(static_cast<double>(e.tfinger.x) * ww * k, static_cast<double>(e.tfinger.y) * wh * k);
        break;
    }
    case SDL_CONTROLLERDEVICEADDED:
        // A screen that waits for events leaves gamepads closed: an open one
        // makes SDL poll instead of sleeping.
        if (mode == Pace::Ticks) addPad(e.cdevice.which);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        removePad(e.cdevice.which);
        break;
    case SDL_CONTROLLERBUTTONDOWN:
        // The level is read when the tick runs; the press is kept so that a
        // tap that is over by then still counts.
        for (std::size_t i = 0; i < numPads; i++) {
            if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pads[i])) != e.cbutton.which) continue;
            for (const buttonMap& m : buttonMaps)
                if (m.Button == e.cbutton.button) latch.PadDown(i, m.P);
        }
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) latch.ReleaseAll();
        dirty = true;
        break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        // The texture's contents (or the texture itself) are gone.
        if (tex) SDL_DestroyTexture(tex);
        tex = nullptr;
        if (full) SDL_DestroyTexture(full);
        full = nullptr;
        dirty = true;
        break;
    default:
        break;
    }
    return true;
}

OutputSize SDLShell::outputSize() {
    int ow = 0, oh = 0;
    if (ren) {
        if (SDL_GetRendererOutputSize(ren, &ow, &oh) != 0) return {0, 0, sdlError("output size").Error};
    } else {
        SDL_Surface* surf = SDL_GetWindowSurface(win);
        if (!surf) return {0, 0, sdlError("window surface").Error};
        ow = surf->w;
        oh = surf->h;
    }
    return {ow, oh, ""};
}

cabinet::Outcome SDLShell::present(const cabinet::Picture& p) { return ren ? presentRenderer(p) : presentSurface(p); }

cabinet::Outcome SDLShell::presentSurface(const cabinet::Picture& p) {
    SDL_Surface* surf = SDL_GetWindowSurface(win);
    if (!surf) return sdlError("window surface");
    if (SDL_MUSTLOCK(surf) && SDL_LockSurface(surf) != 0) return sdlError("window surface");
    const SDL_PixelFormat& f = *surf->format;
    painter.Paint(p, {static_cast<std::uint32_t*>(surf->pixels), surf->w, surf->h, surf->pitch / 4},
                  {f.Rshift, f.Gshift, f.Bshift, f.Amask});
    if (SDL_MUSTLOCK(surf)) SDL_UnlockSurface(surf);
    if (SDL_UpdateWindowSurface(win) != 0) return sdlError("present");
    return {};
}

cabinet::Outcome SDLShell::presentRenderer(const cabinet::Picture& p) {
    SDL_SetRenderDrawColor(ren, 0, 0, 0, 255);
    SDL_RenderClear(ren);
    const video::Image* c = p.Canvas;
    if (c && !p.Plain()) {
        // Composed on the processor at the window's size, then shown as it is.
        int w = 0, h = 0;
        if (SDL_GetRendererOutputSize(ren, &w, &h) != 0) return sdlError("renderer size");
        if (w <= 0 || h <= 0) return {};
        if (!full || fullW != w || fullH != h) {
            if (full) SDL_DestroyTexture(full);
            full = SDL_CreateTexture(ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
            if (!full) return sdlError("texture");
            fullW = w;
            fullH = h;
            composed.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
            SDL_SetTextureBlendMode(full, SDL_BLENDMODE_NONE);
        }
        painter.Paint(p, {composed.data(), w, h, w}, {16, 8, 0, 0xFF000000u});
        if (SDL_UpdateTexture(full, nullptr, composed.data(), w * 4) != 0) return sdlError("texture upload");
        if (SDL_RenderCopy(ren, full, nullptr, nullptr) != 0) return sdlError("draw");
        SDL_RenderPresent(ren);
        return {};
    }
    if (c && c->W > 0 && c->H > 0) {
        const int w = static_cast<int>(c->W), h = static_cast<int>(c->H);
        if (!tex || texW != w || texH != h) {
            if (tex) SDL_DestroyTexture(tex);
            // RGBA32 is the byte order R, G, B, A in memory on any machine.
            tex = SDL_CreateTexture(ren, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, w, h);
            if (!tex) return sdlError("texture");
            texW = w;
            texH = h;
            SDL_SetTextureScaleMode(tex, SDL_ScaleModeNearest);
            SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_NONE);
        }
        if (SDL_UpdateTexture(tex, nullptr, c->Pix.data(), static_cast<int>(c->Stride)) != 0) {
            return sdlError("texture upload");
        }
        // The same whole pixels as the surface path covers.
        const video::Rect r = p.Covered();
        const SDL_Rect dst{static_cast<int>(r.X), static_cast<int>(r.Y), static_cast<int>(r.W), static_cast<int>(r.H)};
        if (SDL_RenderCopy(ren, tex, nullptr, &dst) != 0) return sdlError("draw");
    }
    SDL_RenderPresent(ren);
    return {};
}

bool SDLShell::poll() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (!handle(e)) return false;
    }
    return true;
}

Waited SDLShell::await() {
    SDL_Event e;
    if (!SDL_WaitEvent(&e)) return {false, sdlError("events").Error};
    do {
        if (!handle(e)) return {true, ""};
    } while (SDL_PollEvent(&e));
    return {};
}

void SDLShell::doze(std::int64_t ms) { SDL_WaitEventTimeout(nullptr, static_cast<int>(ms)); }

std::int64_t SDLShell::counter() const { return static_cast<std::int64_t>(SDL_GetPerformanceCounter()); }

std::int64_t SDLShell::counterRate() const { return static_cast<std::int64_t>(SDL_GetPerformanceFrequency()); }

double SDLShell::refreshHz() {
    // Only the renderer waits for the refresh, and only when it says so; the
    // window's own pixels go out at once.
    if (!ren) return 0;
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(ren, &info) != 0 || (info.flags & SDL_RENDERER_PRESENTVSYNC) == 0) return 0;
    SDL_DisplayMode mode{};
    // A rate the system does not state is taken as 60 Hz: the loop measures
    // the real one from the presents either way.
    if (SDL_GetWindowDisplayMode(win, &mode) != 0 || mode.refresh_rate <= 0) return 60;
    return mode.refresh_rate;
}

SDLAudio::~SDLAudio() {
    Stop();
    if (audioUp) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SDLCALL SDLAudio::feed(void* self, Uint8* stream, int len) {
    auto* a = static_cast<SDLAudio*>(self);
    const auto n = static_cast<std::size_t>(std::max(len, 0));
    std::size_t got = 0;
    if (a->ring) got = a->ring->Read(std::span<std::uint8_t>(stream, n));
    std::memset(stream + got, 0, n - got);
}

int SDLAudio::periodFrames(std::int64_t rate, std::int64_t bufferMs) {
    // The device plays from two periods while the other fills, so a buffer
    // of bufferMs is two periods of half that. Half-size pulls also keep the
    // ring's fill from swinging as far between them, which keeps it clear of
    // running dry.
    return static_cast<int>(std::clamp<std::int64_t>(rate * bufferMs / 2000, 256, 32768));
}

cabinet::Outcome SDLAudio::openDevice(int hz, int wantFrames, int allowedChanges) {
    wantFrames = std::clamp(wantFrames, 256, 32768);
    SDL_AudioSpec want{};
    want.freq = hz;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = static_cast<Uint16>(wantFrames);
    want.callback = &SDLAudio::feed;
    want.userdata = this;
    SDL_AudioSpec have{};
    {
        const quietALSA quiet;
        dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, allowedChanges);
    }
    if (dev == 0) return sdlError("audio");
    sampleRate = have.freq;
    period = wantFrames;
    return {};
}

cabinet::AudioOpened SDLAudio::Open(std::int64_t wantRate) {
    Stop();
    if (!audioUp) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return {0, sdlError("audio").Error};
        audioUp = true;
    }
    // The device is opened with the buffer the cabinet starts it with;
    // Start reopens it only when asked for another length.
    const auto hz = static_cast<int>(std::clamp<std::int64_t>(wantRate, 8000, 192000));
    cabinet::Outcome opened = openDevice(hz, periodFrames(hz, cabinet::AudioBufferMs), SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (!opened.Ok()) return {0, std::move(opened.Error)};
    return {sampleRate, ""};
}

cabinet::Outcome SDLAudio::Start(cabinet::Ring& r, std::int64_t bufferMs) {
    if (dev == 0) return {"audio: the output is not open"};
    const int wantFrames = periodFrames(sampleRate, bufferMs);
    if (wantFrames != period) {
        // The cabinet already runs at the granted rate: it must not change now.
        const int keep = sampleRate;
        SDL_CloseAudioDevice(dev);
        dev = 0;
        if (cabinet::Outcome reopened = openDevice(keep, wantFrames, 0); !reopened.Ok()) return reopened;
    }
    SDL_LockAudioDevice(dev);
    ring = &r;
    SDL_UnlockAudioDevice(dev);
    SDL_PauseAudioDevice(dev, 0);
    return {};
}

void SDLAudio::Stop() {
    if (dev == 0) return;
    SDL_PauseAudioDevice(dev, 1);
    // Closing waits for a running callback, so the ring is free afterwards.
    SDL_CloseAudioDevice(dev);
    dev = 0;
    ring = nullptr;
}

}  // namespace app
