// The WASAPI output.
#include "app/win32/shell.h"

#include "files/winapi.h"
#include <initguid.h>
#include <audioclient.h>
#include <mmreg.h>
#include <mmdeviceapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>

#include "cabinet/ring.h"

namespace app::win32 {
namespace {

// Clearing the pointer makes a second call on it do nothing.
template <class T>
void release(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// The code is padded to eight hex digits: E_FAIL from "device" reads "audio: device failed
// (0x80004005)".
std::string failed(const char* what, HRESULT hr) {
    char code[16];
    std::snprintf(code, sizeof code, "%08lX", static_cast<unsigned long>(hr));
    return std::string("audio: ") + what + " failed (0x" + code + ")";
}

// The extensible format's sub-types: a WAVE_FORMAT_ tag in the first field
// of a fixed GUID.
bool subType(const GUID& g, WORD tag) {
    const GUID base{tag, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    return IsEqualGUID(g, base);
}

// The mix formats the conversion writes; anything else is refused.
bool kindOf(const WAVEFORMATEX& f, SampleKind& k) {
    WORD tag = f.wFormatTag;
    // The extensible header adds 22 bytes after the plain one. With fewer announced, SubFormat may
    // not be there to read, so the tag stays as it is and the format is refused below.
    if (tag == WAVE_FORMAT_EXTENSIBLE && f.cbSize >= 22) {
        const auto& x = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(f);
        if (subType(x.SubFormat, WAVE_FORMAT_IEEE_FLOAT)) tag = WAVE_FORMAT_IEEE_FLOAT;
        else if (subType(x.SubFormat, WAVE_FORMAT_PCM)) tag = WAVE_FORMAT_PCM;
    }
    // The bit depth must match as well as the tag: 24-bit PCM fits no branch and is refused.
    if (tag == WAVE_FORMAT_IEEE_FLOAT && f.wBitsPerSample == 32) k = SampleKind::Float32;
    else if (tag == WAVE_FORMAT_PCM && f.wBitsPerSample == 16) k = SampleKind::Int16;
    else if (tag == WAVE_FORMAT_PCM && f.wBitsPerSample == 32) k = SampleKind::Int32;
    else return false;
    return f.nChannels >= 1;
}

// COM for the thread that calls it; the matching CoUninitialize on leaving.
struct comThread {
    // A failed CoInitializeEx must not be balanced by CoUninitialize, while one that finds COM
    // already up on this thread succeeds and must be. Up keeps the two apart.
    bool Up = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    comThread() = default;
    comThread(const comThread&) = delete;
    comThread& operator=(const comThread&) = delete;
    ~comThread() {
        if (Up) CoUninitialize();
    }
};

}  // namespace

// What one opened device holds, from Open() until release(). Com comes first so that COM is up
// before anything else is made. Its destructor leaves COM on the thread that resets dev, which
// therefore has to be the thread that called Open().
struct WinAudio::device {
    comThread Com;
    IMMDevice* Endpoint = nullptr;
    IAudioClient* Client = nullptr;
    IAudioRenderClient* Render = nullptr;
    WAVEFORMATEX* Format = nullptr;
    HANDLE Ready = nullptr;  // the device wants data
    UINT32 Frames = 0;       // the device buffer, in frames
    bool Started = false;
};

WinAudio::WinAudio() = default;

WinAudio::~WinAudio() { Stop(); }

// Needs the worker to be joined or not yet started, because pump() uses these pointers without a
// lock. The interfaces are let go before dev.reset(), whose comThread then leaves COM. With
// nothing open it does nothing.
void WinAudio::release() {
    if (!dev) return;
    if (dev->Started) dev->Client->Stop();
    win32::release(dev->Render);
    win32::release(dev->Client);
    win32::release(dev->Endpoint);
    if (dev->Format) CoTaskMemFree(dev->Format);
    if (dev->Ready) CloseHandle(dev->Ready);
    dev.reset();
}

cabinet::AudioOpened WinAudio::Open(std::int64_t) {
    Stop();
    // The device's own rate: shared mode mixes at it, and the cabinet
    // renders at whatever rate it is given.
    dev = std::make_unique<device>();
    IMMDeviceEnumerator* en = nullptr;
    HRESULT hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                  reinterpret_cast<void**>(&en));
    if (FAILED(hr)) {
        release();
        return {0, failed("device list", hr)};
    }
    hr = en->GetDefaultAudioEndpoint(eRender, eConsole, &dev->Endpoint);
    en->Release();
    if (FAILED(hr)) {
        release();
        return {0, hr == E_NOTFOUND ? "audio: no output device" : failed("default device", hr)};
    }
    hr = dev->Endpoint->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&dev->Client));
    if (SUCCEEDED(hr)) hr = dev->Client->GetMixFormat(&dev->Format);
    if (FAILED(hr)) {
        release();
        return {0, failed("device", hr)};
    }
    if (!kindOf(*dev->Format, mix.Kind)) {
        // Built before release(), which frees the Format it reads from.
        std::string why = "audio: the device mixes in a format of " + std::to_string(dev->Format->wBitsPerSample) +
                          " bits that is not played here";
        release();
        return {0, std::move(why)};
    }
    mix.Channels = dev->Format->nChannels;
    sampleRate = dev->Format->nSamplesPerSec;
    return {sampleRate, ""};
}

cabinet::Outcome WinAudio::Start(cabinet::Ring& r, std::int64_t bufferMs) {
    if (worker.joinable()) Stop();
    // sampleRate keeps its value after a Stop(), so it is dev that tells whether a device is still
    // open.
    if (sampleRate == 0 || !dev) return {"audio: the output is not open"};
    ring = &r;
    stopping = false;
    // The buffer's length in 100-nanosecond units; the device thread wakes
    // whenever a period of it has played.
    const REFERENCE_TIME length = std::max<std::int64_t>(bufferMs, 10) * 10000;
    // An auto-reset event: each wait that it ends also clears it, so the worker sleeps again until
    // the next signal.
    dev->Ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HRESULT hr = dev->Ready ? S_OK : E_FAIL;
    if (SUCCEEDED(hr))
        hr = dev->Client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, length, 0, dev->Format,
                                     nullptr);
    // The event handle has to be set after Initialize() with the event flag and before the client
    // starts, or starting fails.
    if (SUCCEEDED(hr)) hr = dev->Client->SetEventHandle(dev->Ready);
    // The device may grant another length than was asked for, so the sizes below follow Frames and
    // not bufferMs.
    if (SUCCEEDED(hr)) hr = dev->Client->GetBufferSize(&dev->Frames);
    if (SUCCEEDED(hr))
        hr = dev->Client->GetService(__uuidof(IAudioRenderClient), reinterpret_cast<void**>(&dev->Render));
    if (FAILED(hr)) {
        // A failed start gives up the whole device, so another try has to begin with Open().
        release();
        return {failed("starting the device", hr)};
    }
    // Four bytes a frame, 16-bit stereo as the ring delivers it: 480 frames take 1920 bytes. Sized
    // for the whole device buffer, it holds any pull, and the worker never has to allocate.
    scratch.assign(static_cast<std::size_t>(dev->Frames) * 4, 0);
    hr = dev->Client->Start();
    if (FAILED(hr)) {
        release();
        return {failed("starting the device", hr)};
    }
    dev->Started = true;
    // Started last, when everything pump() reads is in place.
    worker = std::thread([this] { pump(); });
    return {};
}

// Runs on the worker thread until Stop() or a device error. Each round fills whatever room the
// device buffer has, taking frames from the ring through scratch and converting them into the mix
// format.
void WinAudio::pump() {
    const comThread com;
    // Pro audio's scheduling class, where Windows offers it; not needed.
    using mmcssFn = HANDLE(WINAPI*)(LPCWSTR, LPDWORD);
    HMODULE avrt = LoadLibraryW(L"avrt.dll");
    mmcssFn join = nullptr;
    if (avrt) {
        FARPROC p = GetProcAddress(avrt, "AvSetMmThreadCharacteristicsW");
        // Copies the address bit for bit, as FARPROC has a different function type. If the name
        // was not found, join stays null and the thread keeps its normal priority.
        std::memcpy(&join, &p, sizeof join);
    }
    DWORD task = 0;
    if (join) (void)join(L"Pro Audio", &task);
    while (!stopping) {
        // Woken by the device, or at least every 100 ms to look at stopping.
        WaitForSingleObject(dev->Ready, 100);
        // Stop() signals the same event, so a wake-up need not mean that the device wants data.
        if (stopping) break;
        UINT32 queued = 0;
        if (FAILED(dev->Client->GetCurrentPadding(&queued))) break;  // the device is gone
        // The min keeps the unsigned subtraction from wrapping. With 1056 frames in the buffer and
        // 480 still queued, room is 576, and 2304 bytes are asked of the ring.
        const UINT32 room = dev->Frames - std::min(queued, dev->Frames);
        if (room == 0) continue;
        BYTE* out = nullptr;
        if (FAILED(dev->Render->GetBuffer(room, &out))) break;
        const std::span<std::uint8_t> in(scratch.data(), static_cast<std::size_t>(room) * 4);
        // Counted in bytes, not frames; what lies beyond it in scratch is left from an earlier
        // round until the fill clears it.
        const std::size_t got = ring->Read(in);
        std::fill(in.begin() + static_cast<std::ptrdiff_t>(got), in.end(), 0);  // a dry ring plays silence
        ConvertFrames(in, room, mix, {out, static_cast<std::size_t>(room) * mix.FrameBytes()});
        // Hands over as many frames as GetBuffer() lent; the next GetBuffer() needs this one
        // returned first.
        dev->Render->ReleaseBuffer(room, 0);
    }
    if (avrt) FreeLibrary(avrt);
}

// The order matters: the flag is set before the event, so that the woken worker sees it, and the
// event spares waiting out the 100 ms. Only after the join may release() take away what pump() was
// using. Each step checks for its object, so a call with nothing open is harmless. The device is
// gone afterwards, and playing again takes a new Open().
void WinAudio::Stop() {
    stopping = true;
    if (dev && dev->Ready) SetEvent(dev->Ready);
    if (worker.joinable()) worker.join();
    release();
    ring = nullptr;
}

}  // namespace app::win32
