// The window check's hands and eyes on an X server: builds a test ROM
// archive, finds the program's window by its title, looks at what it shows,
// sends it a key or asks it to close.
//
//   xprobe roms OUT.zip                    writes a ROM set that draws tiles
//   xprobe shot TITLE TIMEOUT_MS [BLOCK]   waits for the window to show a steady
//                                          picture, then prints what it shows
//   xprobe key TITLE KEYSYM                presses and releases a key in it
//   xprobe play TITLE SECONDS              plays: a coin, a start, then moves and
//                                          shots for that long
//   xprobe close TITLE                     asks it to close, as a window manager does
//   xprobe resize TITLE W H                resizes it, as a user would through a window manager
//   xprobe wm                              succeeds when a window manager runs
//   xprobe gaps RAW SKIP_SECONDS          looks in 16-bit stereo sound at 48000 Hz for
//                                          gaps: runs of 32 or more silent frames with
//                                          loud sound just before and after them, as
//                                          a device that ran dry leaves; prints them
//
// "shot" prints one line: size=WxH ink=N box=X,Y,W,H colours=N blocks=yes|no
// white=yes|no hash=H, where ink counts the pixels that are not black, box is
// their bounding box, colours counts distinct colours (up to 1000), blocks
// tells whether every BLOCK x BLOCK square aligned with the box is one colour
// (as nearest-pixel scaling by BLOCK gives), white whether all ink is white
// and hash is a hash of the whole picture. With XPROBE_PNG set, the picture
// is also written to that file.
// The project's headers come first: Xlib defines macros (None, Status, ...)
// that would clash with their names.
#include "assets/assets.h"
#include "assets/zipfile.h"
#include "support/png_file.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// The test program: fills both tile maps (and the RAM between them) with
// the low byte of each address, then waits for ever.
constexpr std::uint8_t program[] = {
    0x21, 0x00, 0x40,  // 0000 LXI H,4000h
    0x75,              // 0003 MOV M,L
    0x23,              // 0004 INX H
    0x7C,              // 0005 MOV A,H
    0xFE, 0x4C,        // 0006 CPI 4Ch
    0xC2, 0x03, 0x00,  // 0008 JNZ 0003h
    0xC3, 0x0B, 0x00,  // 000B JMP 000Bh
};

// Tiles with varied rows, and a PROM whose background colours all have red
// on (never black) and whose foreground colours are bright, so that every
// pixel of the picture is lit and its edges are the picture's edges.
int writeROMs(const char* path) {
    std::vector<std::uint8_t> main(16384, 0);
    std::memcpy(main.data(), program, sizeof program);
    std::vector<std::uint8_t> bg(4096), fg(4096), prom(512, 0);
    for (std::size_t i = 0; i < 2048; i++) {
        bg[i] = static_cast<std::uint8_t>(i * 37 + (i >> 3) * 11);
        bg[2048 + i] = static_cast<std::uint8_t>(i * 91 + 5);
        fg[i] = static_cast<std::uint8_t>((i >> 3) % 3 == 0 ? 0x3C : 0x00);
        fg[2048 + i] = static_cast<std::uint8_t>((i >> 3) % 5 == 0 ? 0x18 : 0x00);
    }
    for (std::size_t a = 0; a < 256; a++) {
        prom[a] = static_cast<std::uint8_t>(a & 7);         // low half: the finer level
        if (a < 32) prom[256 + a] = 0x01;                   // background, bank 0: red on
        else if (a < 64) prom[256 + a] = 0x07;              // foreground, bank 0: all on
    }
    std::vector<testzip::Entry> entries;
    for (const auto& f : assets::ROMFiles) {
        const std::vector<std::uint8_t>* src = &main;
        if (f.Dest == assets::Region::BG) src = &bg;
        if (f.Dest == assets::Region::FG) src = &fg;
        if (f.Dest == assets::Region::PROM) src = &prom;
        testzip::Entry e;
        e.Name = std::string(f.Names[0]);
        e.Data.assign(src->begin() + static_cast<std::ptrdiff_t>(f.Offset),
                      src->begin() + static_cast<std::ptrdiff_t>(f.Offset + f.Size));
        entries.push_back(std::move(e));
    }
    std::string why;
    if (!testzip::Write(path, entries, &why)) {
        std::fprintf(stderr, "xprobe: %s\n", why.c_str());
        return 1;
    }
    return 0;
}

// Windows come and go while the program starts (it may make and drop a
// window while probing the graphics), so a request about a window that has
// just gone is not an error here: the calls' own results say it failed.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

bool titled(Display* d, Window w, const std::string& title) {
    bool match = false;
    XTextProperty tp{};
    const Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
    if (XGetTextProperty(d, w, &tp, netName) && tp.value) {
        match = std::string(reinterpret_cast<const char*>(tp.value), tp.nitems) == title;
        XFree(tp.value);
    }
    if (!match) {
        char* name = nullptr;
        if (XFetchName(d, w, &name) && name) {
            match = title == name;
            XFree(name);
        }
    }
    return match;
}

Window find(Display* d, Window w, const std::string& title) {
    XWindowAttributes wa{};
    if (titled(d, w, title) && XGetWindowAttributes(d, w, &wa) && wa.map_state == IsViewable) return w;
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && !found; i++) found = find(d, kids[i], title);
    if (kids) XFree(kids);
    return found;
}

Window waitFor(Display* d, const std::string& title, long timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (Window w = find(d, DefaultRootWindow(d), title)) return w;
        if (std::chrono::steady_clock::now() > end) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

struct grab {
    int W = 0, H = 0;
    std::vector<std::uint32_t> Pix;  // 0xRRGGBB
};

bool take(Display* d, Window w, grab& g) {
    XWindowAttributes wa{};
    if (!XGetWindowAttributes(d, w, &wa)) return false;
    XImage* img = XGetImage(d, w, 0, 0, static_cast<unsigned>(wa.width), static_cast<unsigned>(wa.height), AllPlanes,
                            ZPixmap);
    if (!img) return false;
    g.W = wa.width;
    g.H = wa.height;
    g.Pix.assign(static_cast<std::size_t>(g.W) * static_cast<std::size_t>(g.H), 0);
    auto channel = [](unsigned long px, unsigned long mask) {
        if (mask == 0) return 0u;
        int shift = 0;
        while (((mask >> shift) & 1) == 0) shift++;
        const unsigned long v = (px & mask) >> shift, top = mask >> shift;
        return static_cast<unsigned>(v * 255 / top);
    };
    for (int y = 0; y < g.H; y++) {
        for (int x = 0; x < g.W; x++) {
            const unsigned long px = XGetPixel(img, x, y);
            g.Pix[static_cast<std::size_t>(y) * static_cast<std::size_t>(g.W) + static_cast<std::size_t>(x)] =
                channel(px, img->red_mask) << 16 | channel(px, img->green_mask) << 8 | channel(px, img->blue_mask);
        }
    }
    XDestroyImage(img);
    return true;
}

int shot(Display* d, const std::string& title, long timeoutMs, int block) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The first frames may still be black or half drawn, and the first
    // window may be replaced by another while the renderer starts: look for
    // the window afresh each time, until two grabs a little apart agree and
    // show something.
    grab prev, cur;
    bool seen = false;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const Window w = find(d, DefaultRootWindow(d), title);
        const bool got = w && take(d, w, cur);
        seen = seen || got;
        bool lit = false;
        if (got) {
            for (std::uint32_t p : cur.Pix) lit = lit || p != 0;
            if (lit && cur.W == prev.W && cur.H == prev.H && cur.Pix == prev.Pix) break;
            prev = cur;
        }
        if (std::chrono::steady_clock::now() > end) break;
    }
    if (!seen) {
        std::fprintf(stderr, "xprobe: no window \"%s\"\n", title.c_str());
        return 1;
    }
    long ink = 0;
    int x0 = cur.W, y0 = cur.H, x1 = -1, y1 = -1;
    bool white = true;
    std::set<std::uint32_t> colours;
    for (int y = 0; y < cur.H; y++) {
        for (int x = 0; x < cur.W; x++) {
            const std::uint32_t p = cur.Pix[static_cast<std::size_t>(y * cur.W + x)];
            if (colours.size() < 1000) colours.insert(p);
            if (p == 0) continue;
            ink++;
            white = white && p == 0xFFFFFF;
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x);
            y1 = std::max(y1, y);
        }
    }
    bool blocks = ink > 0 && block > 0;
    for (int y = y0; blocks && y <= y1; y++) {
        for (int x = x0; blocks && x <= x1; x++) {
            const int bx = x0 + (x - x0) / block * block, by = y0 + (y - y0) / block * block;
            blocks = cur.Pix[static_cast<std::size_t>(y * cur.W + x)] == cur.Pix[static_cast<std::size_t>(by * cur.W + bx)];
        }
    }
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a over the pixels
    for (std::uint32_t p : cur.Pix) hash = (hash ^ p) * 1099511628211ull;
    std::printf("size=%dx%d ink=%ld box=%d,%d,%d,%d colours=%zu blocks=%s white=%s hash=%016llx\n", cur.W, cur.H,
                ink, ink ? x0 : 0, ink ? y0 : 0, ink ? x1 - x0 + 1 : 0, ink ? y1 - y0 + 1 : 0, colours.size(),
                blocks ? "yes" : "no", ink && white ? "yes" : "no", static_cast<unsigned long long>(hash));
    if (const char* png = std::getenv("XPROBE_PNG"); png && *png) {
        video::Image img = video::NewImage(cur.W, cur.H);
        for (int y = 0; y < cur.H; y++)
            for (int x = 0; x < cur.W; x++) {
                const std::uint32_t p = cur.Pix[static_cast<std::size_t>(y * cur.W + x)];
                img.Set(x, y, {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                               static_cast<std::uint8_t>(p), 255});
            }
        if (!testfs::WritePNG(png, img)) std::fprintf(stderr, "xprobe: cannot write %s\n", png);
    }
    return 0;
}

// Finds the window and gives it the keyboard; 0 when there is none.
Window focus(Display* d, const std::string& title) {
    Window w = waitFor(d, title, 5000);
    if (!w) {
        std::fprintf(stderr, "xprobe: no window \"%s\"\n", title.c_str());
        return 0;
    }
    // Without a window manager the keyboard follows the pointer: put both
    // on the window.
    XWindowAttributes wa{};
    XGetWindowAttributes(d, w, &wa);
    Window child = 0;
    int rx = 0, ry = 0;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), wa.width / 2, wa.height / 2, &rx, &ry, &child);
    XTestFakeMotionEvent(d, DefaultScreen(d), rx, ry, CurrentTime);
    XSetInputFocus(d, w, RevertToPointerRoot, CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return w;
}

KeyCode keyCode(Display* d, const char* keysym) {
    const KeySym ks = XStringToKeysym(keysym);
    const KeyCode kc = ks == NoSymbol ? 0 : XKeysymToKeycode(d, ks);
    if (kc == 0) std::fprintf(stderr, "xprobe: unknown key %s\n", keysym);
    return kc;
}

void hold(Display* d, KeyCode kc, int ms) {
    XTestFakeKeyEvent(d, kc, True, CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    XTestFakeKeyEvent(d, kc, False, CurrentTime);
    XSync(d, False);
}

int key(Display* d, const std::string& title, const char* keysym) {
    const KeyCode kc = keyCode(d, keysym);
    if (kc == 0 || !focus(d, title)) return 1;
    hold(d, kc, 50);
    return 0;
}

// A player's hands for a while: a coin, the start button, then left and
// right with a shot now and then, as long as asked.
int play(Display* d, const std::string& title, long seconds) {
    const KeyCode coin = keyCode(d, "5"), start = keyCode(d, "1"), left = keyCode(d, "Left"),
                  right = keyCode(d, "Right"), fire = keyCode(d, "z");
    if (!coin || !start || !left || !right || !fire || !focus(d, title)) return 1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    hold(d, coin, 100);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    hold(d, start, 100);
    for (int i = 0; std::chrono::steady_clock::now() < end; i++) {
        hold(d, i % 2 ? left : right, 400);
        hold(d, fire, 80);
    }
    return 0;
}

int close(Display* d, const std::string& title) {
    Window w = waitFor(d, title, 5000);
    if (!w) {
        std::fprintf(stderr, "xprobe: no window \"%s\"\n", title.c_str());
        return 1;
    }
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XSync(d, False);
    return 0;
}

int resize(Display* d, const std::string& title, int w, int h) {
    Window win = waitFor(d, title, 5000);
    if (!win || w <= 0 || h <= 0) {
        std::fprintf(stderr, "xprobe: no window \"%s\" or no size\n", title.c_str());
        return 1;
    }
    XResizeWindow(d, win, static_cast<unsigned>(w), static_cast<unsigned>(h));
    XSync(d, False);
    return 0;
}

// A window manager that follows the common conventions names its check
// window on the root window.
int wm(Display* d) {
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &n,
                                          &after, &data) == Success &&
                       n == 1;
    if (data) XFree(data);
    return found ? 0 : 1;
}

// Silence the game makes itself fades in and out through the output's
// high-pass; a gap is cut into loud sound and ends as abruptly.
int gaps(const char* path, double skipSeconds) {
    if (!std::filesystem::exists(path)) {
        std::fprintf(stderr, "xprobe: cannot read %s\n", path);
        return 1;
    }
    const std::string bytes = testfs::ReadBytes(path);
    std::vector<std::int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    const std::size_t frames = s.size() / 2;
    const auto loud = [&](std::size_t i) { return std::abs(s[2 * i]) > 1000 || std::abs(s[2 * i + 1]) > 1000; };
    const auto quiet = [&](std::size_t i) { return s[2 * i] == 0 && s[2 * i + 1] == 0; };
    const std::size_t near = 480;  // 10 ms
    int found = 0;
    for (std::size_t i = static_cast<std::size_t>(skipSeconds * 48000); i < frames;) {
        if (!quiet(i)) {
            i++;
            continue;
        }
        std::size_t j = i;
        while (j < frames && quiet(j)) j++;
        if (j - i >= 32 && j < frames) {
            bool before = false, after = false;
            for (std::size_t k = i > near ? i - near : 0; k < i; k++) before = before || loud(k);
            for (std::size_t k = j; k < std::min(frames, j + near); k++) after = after || loud(k);
            if (before && after) {
                std::printf("gap of %zu frames at %.3f s\n", j - i, static_cast<double>(i) / 48000);
                found++;
            }
        }
        i = j;
    }
    std::printf("%zu frames (%.1f s), %d gaps\n", frames, static_cast<double>(frames) / 48000, found);
    return found == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "roms" && argc == 3) return writeROMs(argv[2]);
    if (cmd == "gaps" && argc == 4) return gaps(argv[2], std::atof(argv[3]));
    const bool known = (cmd == "shot" && (argc == 4 || argc == 5)) || (cmd == "key" && argc == 4) ||
                       (cmd == "play" && argc == 4) || (cmd == "close" && argc == 3) || (cmd == "wm" && argc == 2) ||
                       (cmd == "resize" && argc == 5);
    if (!known) {
        std::fprintf(stderr, "usage: xprobe roms OUT.zip | shot TITLE TIMEOUT_MS [BLOCK] | key TITLE KEYSYM | "
                             "play TITLE SECONDS | close TITLE | resize TITLE W H | wm | gaps RAW SKIP_SECONDS\n");
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "xprobe: cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(ignoreErrors);
    int rc = 1;
    if (cmd == "shot") rc = shot(d, argv[2], std::atol(argv[3]), argc == 5 ? std::atoi(argv[4]) : 0);
    if (cmd == "key") rc = key(d, argv[2], argv[3]);
    if (cmd == "play") rc = play(d, argv[2], std::atol(argv[3]));
    if (cmd == "close") rc = close(d, argv[2]);
    if (cmd == "wm") rc = wm(d);
    if (cmd == "resize") rc = resize(d, argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    XCloseDisplay(d);
    return rc;
}
