#include "app/win32/shell.h"

#include "files/winapi.h"
#include <windowsx.h>
#include <dwmapi.h>
#include <mmsystem.h>

#include <algorithm>
#include <cstring>

#include "app/present.h"
#include "video/look.h"

namespace app::win32 {
namespace {

// Functions newer than the oldest Windows the program starts on are looked
// up at run time, so that a missing one costs a feature and not the start.
template <class F>
F lookUp(const wchar_t* dll, const char* name) {
    HMODULE m = GetModuleHandleW(dll);
    if (!m) m = LoadLibraryW(dll);
    if (!m) return nullptr;
    F f = nullptr;
    FARPROC p = GetProcAddress(m, name);
    static_assert(sizeof f == sizeof p);
    std::memcpy(&f, &p, sizeof f);
    return f;
}

std::wstring wide(const std::string& s) {
    const std::u16string w = Utf16(s);
    return std::wstring(w.begin(), w.end());
}

cabinet::Outcome lastError(const char* what) {
    return {std::string(what) + " failed (error " + std::to_string(GetLastError()) + ")"};
}

constexpr wchar_t className[] = L"QuelbarWindow";
constexpr UINT pointerDown = 0x0246;  // WM_POINTERDOWN
constexpr DWORD pointerTouch = 2;     // PT_TOUCH

using getStateFn = DWORD(WINAPI*)(DWORD, void*);

// XINPUT_STATE as the DLL fills it.
struct xinputState {
    DWORD Packet;
    XPad Pad;
};
static_assert(sizeof(XPad) == 12, "XPad mirrors XINPUT_GAMEPAD");

}  // namespace

struct WinShell::native {
    HWND Wnd = nullptr;
    HDC Mem = nullptr;
    HBITMAP Dib = nullptr;
    HGDIOBJ Old = nullptr;
    std::uint32_t* Bits = nullptr;
    cabinet::Painter Painter;  // keeps what a picture with a style of its own (fill, the tube) needs
    int DibW = 0, DibH = 0;
    DWORD Style = 0;           // the windowed style, to return to from full screen
    WINDOWPLACEMENT Placed{};  // the windowed place
    getStateFn GetState = nullptr;
    std::array<bool, 4> Connected{};
    std::array<cabinet::Gamepad, 4> Seen{};  // each slot's buttons when last looked at
    std::int64_t Ticks = 0;    // for polling empty pad slots now and then
    int OutW = 0, OutH = 0;    // the client area when the picture was asked for
    bool timerPeriod = false;

    static LRESULT CALLBACK proc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT handle(WinShell& s, UINT msg, WPARAM wp, LPARAM lp);
};

void BecomeDpiAware() {
    using ctxFn = BOOL(WINAPI*)(HANDLE);
    if (auto f = lookUp<ctxFn>(L"user32.dll", "SetProcessDpiAwarenessContext")) {
        // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2, then the first version.
        if (f(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4))) ||
            f(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-3))))
            return;
    }
    using awareFn = HRESULT(WINAPI*)(int);
    if (auto f = lookUp<awareFn>(L"shcore.dll", "SetProcessDpiAwareness")) {
        if (SUCCEEDED(f(2))) return;  // PROCESS_PER_MONITOR_DPI_AWARE
    }
    SetProcessDPIAware();
}

WinShell::WinShell() : nat(std::make_unique<native>()) {}

WinShell::~WinShell() {
    if (nat->timerPeriod) timeEndPeriod(1);
    if (nat->Mem) {
        SelectObject(nat->Mem, nat->Old);
        DeleteDC(nat->Mem);
    }
    if (nat->Dib) DeleteObject(nat->Dib);
    if (nat->Wnd) DestroyWindow(nat->Wnd);
}

LRESULT CALLBACK WinShell::native::proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lp);
        SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* s = reinterpret_cast<WinShell*>(GetWindowLongPtrW(w, GWLP_USERDATA));
    if (!s || !s->nat->Wnd) return DefWindowProcW(w, msg, wp, lp);
    return s->nat->handle(*s, msg, wp, lp);
}

LRESULT WinShell::native::handle(WinShell& s, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_CLOSE:
        s.closed = true;
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        const bool down = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
        // Pause comes as a sequence of its own; some systems give it no scan code.
        const std::uint16_t code = wp == VK_PAUSE ? 0x45 : ScanCode(lp);
        if (const auto k = KeyForScanCode(code)) {
            if (down) {
                s.latch.KeyDown(*k, (lp & (1 << 30)) != 0);
            } else {
                s.latch.KeyUp(*k);
            }
        }
        // Alt and F10 would open the window menu and stop the game; Alt+F4 still closes.
        if ((msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP) && wp != VK_F4) return 0;
        break;
    }
    case WM_SYSCHAR:
        return 0;  // no beep for Alt with a key
    case WM_KILLFOCUS:
        s.latch.ReleaseAll();
        break;
    case WM_MOUSEMOVE:
        if (MouseFromTouch(static_cast<std::uint64_t>(GetMessageExtraInfo()))) break;
        s.latch.MouseMove(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
        break;
    case WM_LBUTTONDOWN:
        if (MouseFromTouch(static_cast<std::uint64_t>(GetMessageExtraInfo()))) break;
        s.latch.MouseMove(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
        s.latch.MouseDown();
        break;
    case pointerDown: {
        using typeFn = BOOL(WINAPI*)(UINT32, DWORD*);
        static const auto getType = lookUp<typeFn>(L"user32.dll", "GetPointerType");
        DWORD type = 0;
        if (getType && getType(LOWORD(wp), &type) && type == pointerTouch) {
            POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};  // screen pixels
            ScreenToClient(Wnd, &p);
            s.latch.Touch(p.x, p.y);
        }
        break;  // Windows also makes mouse messages of it, which are left out above
    }
    case WM_SETCURSOR:
        if (LOWORD(lp) == HTCLIENT) {
            SetCursor(s.cursorShown ? LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)) : nullptr);
            return TRUE;
        }
        break;
    case WM_DPICHANGED: {
        // The window keeps its size in points on the new monitor.
        const auto* r = reinterpret_cast<const RECT*>(lp);
        if (!s.full)
            SetWindowPos(Wnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        s.dirty = true;
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;  // every pixel is drawn, borders included
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(Wnd, &ps);
        EndPaint(Wnd, &ps);
        s.dirty = true;
        return 0;
    }
    case WM_SIZE:
        s.dirty = true;
        break;
    default:
        break;
    }
    return DefWindowProcW(Wnd, msg, wp, lp);
}

cabinet::Outcome WinShell::Open(const WindowSpec& spec) {
    HINSTANCE inst = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &native::proc;
    wc.hInstance = inst;
    wc.hIcon = LoadIconW(inst, MAKEINTRESOURCEW(1));
    if (!wc.hIcon) wc.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    wc.hCursor = nullptr;  // set on WM_SETCURSOR
    wc.lpszClassName = className;
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return lastError("RegisterClassEx");

    DWORD style = WS_OVERLAPPEDWINDOW;
    if (!spec.Resizable) style &= ~static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX);
    // The size is asked for in points: on a monitor at 150 % the client
    // area has 1.5 times the pixels. The monitor is the one the window will
    // open on, the primary one.
    UINT dpi = 96;
    using dpiFn = UINT(WINAPI*)();
    if (auto f = lookUp<dpiFn>(L"user32.dll", "GetDpiForSystem")) dpi = f();
    RECT r{0, 0, MulDiv(spec.W, static_cast<int>(dpi), 96), MulDiv(spec.H, static_cast<int>(dpi), 96)};
    using adjustFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    if (auto f = lookUp<adjustFn>(L"user32.dll", "AdjustWindowRectExForDpi")) {
        f(&r, style, FALSE, 0, dpi);
    } else {
        AdjustWindowRectEx(&r, style, FALSE, 0);
    }
    const std::wstring title = wide(spec.Title);
    HWND w = CreateWindowExW(0, className, title.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT, r.right - r.left,
                             r.bottom - r.top, nullptr, nullptr, inst, this);
    if (!w) return lastError("CreateWindowEx");
    nat->Wnd = w;
    nat->Style = style;
    ShowWindow(w, SW_SHOWNORMAL);
    SetForegroundWindow(w);

    nat->Mem = CreateCompatibleDC(nullptr);
    if (!nat->Mem) return lastError("CreateCompatibleDC");
    // XInput 1.4 comes with Windows 8 and later, 9.1.0 with Windows 7;
    // without either the keyboard still plays.
    // The unnamed state function (ordinal 100) also reports the guide
    // button; 9.1.0 lacks it.
    for (const wchar_t* dll : {L"xinput1_4.dll", L"xinput1_3.dll", L"xinput9_1_0.dll"}) {
        if ((nat->GetState = lookUp<getStateFn>(dll, MAKEINTRESOURCEA(100)))) break;
        if ((nat->GetState = lookUp<getStateFn>(dll, "XInputGetState"))) break;
    }
    return {};
}

cabinet::Outcome WinShell::SetFullScreen(bool on) {
    if (on == full || !nat->Wnd) return {};
    HWND w = nat->Wnd;
    if (on) {
        // A borderless window over the whole monitor: no mode change, and
        // switching away from it is instant.
        MONITORINFO mi{};
        mi.cbSize = sizeof mi;
        nat->Placed.length = sizeof nat->Placed;
        if (!GetWindowPlacement(w, &nat->Placed) || !GetMonitorInfoW(MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST), &mi))
            return lastError("GetMonitorInfo");
        SetWindowLongPtrW(w, GWL_STYLE, static_cast<LONG_PTR>((nat->Style & ~WS_OVERLAPPEDWINDOW) | WS_POPUP | WS_VISIBLE));
        SetWindowPos(w, HWND_TOP, mi.rcMonitor.left, mi.rcMonitor.top, mi.rcMonitor.right - mi.rcMonitor.left,
                     mi.rcMonitor.bottom - mi.rcMonitor.top, SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    } else {
        SetWindowLongPtrW(w, GWL_STYLE, static_cast<LONG_PTR>(nat->Style | WS_VISIBLE));
        SetWindowPlacement(w, &nat->Placed);
        SetWindowPos(w, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    }
    full = on;
    dirty = true;
    return {};
}

void WinShell::SetCursorVisible(bool visible) {
    // The cabinet sets the state every tick; the cursor changes only on a change.
    if (visible == cursorShown) return;
    cursorShown = visible;
    POINT p;
    RECT r;
    if (nat->Wnd && GetCursorPos(&p) && ScreenToClient(nat->Wnd, &p) && GetClientRect(nat->Wnd, &r) && PtInRect(&r, p))
        SetCursor(visible ? LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)) : nullptr);
}

void WinShell::readPads(cabinet::Input& in) {
    in.NumPads = 0;
    if (!nat->GetState) return;
    // Asking an empty slot is slow on some systems: those are asked twice a
    // second, the connected ones every tick.
    const bool probe = nat->Ticks++ % 30 == 0;
    for (DWORD i = 0; i < 4; i++) {
        if (!nat->Connected[i] && !probe) continue;
        xinputState st{};
        nat->Connected[i] = nat->GetState(i, &st) == ERROR_SUCCESS;
        if (!nat->Connected[i]) continue;
        // The presses came from the latch; the levels are read now.
        cabinet::Gamepad& g = in.Pads[in.NumPads++];
        const cabinet::Gamepad now = PadFromXInput(st.Pad);
        g.Buttons = now.Buttons;
        g.X = now.X;
        g.Y = now.Y;
        nat->Seen[i] = now;
    }
}

void WinShell::samplePads() {
    // XInput has no events: the connected pads are looked at whenever the
    // loop turns, and a button seen going down is latched for the next tick.
    if (!nat->GetState) return;
    std::size_t index = 0;  // the pad's place among the connected ones, as readPads numbers them
    for (DWORD i = 0; i < 4; i++) {
        if (!nat->Connected[i]) continue;
        xinputState st{};
        if (nat->GetState(i, &st) != ERROR_SUCCESS) continue;
        const cabinet::Gamepad now = PadFromXInput(st.Pad);
        latch.PadSeen(index, nat->Seen[i].Buttons, now.Buttons);
        nat->Seen[i] = now;
        index++;
    }
}

bool WinShell::opened() const { return nat->Wnd != nullptr; }

OutputSize WinShell::outputSize() {
    RECT cr;
    if (!GetClientRect(nat->Wnd, &cr)) return {0, 0, lastError("GetClientRect").Error};
    nat->OutW = cr.right - cr.left;
    nat->OutH = cr.bottom - cr.top;
    return {nat->OutW, nat->OutH, ""};
}

cabinet::Outcome WinShell::present(const cabinet::Picture& p) {
    const int w = nat->OutW, h = nat->OutH;
    if (w != nat->DibW || h != nat->DibH) {
        // A new size is the only time the drawing memory changes.
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;  // top row first
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP dib = CreateDIBSection(nat->Mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!dib) return lastError("CreateDIBSection");
        HGDIOBJ prev = SelectObject(nat->Mem, dib);
        if (nat->Dib) {
            DeleteObject(nat->Dib);
        } else {
            nat->Old = prev;
        }
        nat->Dib = dib;
        nat->Bits = static_cast<std::uint32_t*>(bits);
        nat->DibW = w;
        nat->DibH = h;
    }
    // A 32-bit DIB is blue, green, red, unused from the lowest byte up.
    nat->Painter.Paint(p, {nat->Bits, w, h, w}, {16, 8, 0, 0});
    HDC dc = GetDC(nat->Wnd);
    if (!dc) return lastError("GetDC");
    const BOOL ok = BitBlt(dc, 0, 0, w, h, nat->Mem, 0, 0, SRCCOPY);
    ReleaseDC(nat->Wnd, dc);
    if (!ok) return lastError("BitBlt");
    // The picture reaches the screen with the compositor's next pass, which
    // follows the display's refresh: waiting for it lets the loop tick once
    // per refresh (the loop checks that the wait is real).
    if (composited()) DwmFlush();
    return {};
}

bool WinShell::composited() {
    BOOL on = FALSE;
    return SUCCEEDED(DwmIsCompositionEnabled(&on)) && on;
}

double WinShell::refreshHz() {
    if (!composited()) return 0;
    DWM_TIMING_INFO t{};
    t.cbSize = sizeof t;
    if (SUCCEEDED(DwmGetCompositionTimingInfo(nullptr, &t)) && t.rateRefresh.uiDenominator > 0 &&
        t.rateRefresh.uiNumerator > 0) {
        return static_cast<double>(t.rateRefresh.uiNumerator) / t.rateRefresh.uiDenominator;
    }
    DEVMODEW m{};
    m.dmSize = sizeof m;
    // 0 and 1 stand for the hardware's default rate.
    if (EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &m) && m.dmDisplayFrequency > 1) {
        return m.dmDisplayFrequency;
    }
    return 60;
}

bool WinShell::poll() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) return false;
        DispatchMessageW(&m);
    }
    return !closed;
}

Waited WinShell::await() {
    MSG m;
    const BOOL got = GetMessageW(&m, nullptr, 0, 0);
    if (got < 0) return {false, lastError("GetMessage").Error};
    if (got == 0) return {true, ""};  // WM_QUIT
    do {
        DispatchMessageW(&m);
    } while (!closed && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    return {closed, ""};
}

void WinShell::ticking() {
    // Sleeps of a millisecond, not of the default 15.6, while the game runs.
    if (!nat->timerPeriod) nat->timerPeriod = timeBeginPeriod(1) == TIMERR_NOERROR;
}

void WinShell::doze(std::int64_t ms) {
    // A connected pad is looked at every few milliseconds (samplePads), so
    // that a quick tap between two ticks is seen.
    bool pads = false;
    for (const bool c : nat->Connected) pads = pads || c;
    if (pads) ms = std::min<std::int64_t>(ms, 4);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(ms), QS_ALLINPUT);
}

std::int64_t WinShell::counter() const {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

std::int64_t WinShell::counterRate() const {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f.QuadPart;
}

}  // namespace app::win32
