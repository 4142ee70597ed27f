// Every call the Python module makes of the cabinet, in one file, on the
// one headless run every host without a window shares.
#include "adapter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <unistd.h>

#include "assets/assets.h"
#include "cabinet/cabinet.h"
#include "cabinet/controls.h"
#include "script/run.h"
#include "script/script.h"

namespace pyq {

namespace {

// The control bits in Control's order, as the controls table names them.
constexpr cabinet::Action controlActions[ControlCount] = {
    cabinet::Action::Coin, cabinet::Action::Start1, cabinet::Action::Start2, cabinet::Action::Left,
    cabinet::Action::Right, cabinet::Action::Fire, cabinet::Action::Shield,
};

const cabinet::Control& controlOf(std::size_t bit) {
    return cabinet::Controls[static_cast<std::size_t>(controlActions[bit])];
}

// A ROM archive given as bytes goes to a private temporary file for the
// loader, which reads it whole while the cabinet is built; the file goes
// again right after.
class tempArchive {
public:
    explicit tempArchive(std::span<const std::uint8_t> bytes) {
        std::error_code ec;
        std::string dir = std::filesystem::temp_directory_path(ec).string();
        if (ec) dir = "/tmp";
        std::string name = dir + "/quelbar-roms-XXXXXX.zip";
        const int fd = mkstemps(name.data(), 4);
        if (fd < 0) return;
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        close(fd);
        path = name;
        if (done != bytes.size()) Error = "cannot write the ROM set to a temporary file";
    }
    ~tempArchive() {
        if (!path.empty()) std::remove(path.c_str());
    }
    tempArchive(const tempArchive&) = delete;
    tempArchive& operator=(const tempArchive&) = delete;
    std::string path;
    std::string Error;
};

cabinet::Options optionsFor(const Setup& s, const std::string& archive) {
    cabinet::Options o;
    o.Paths = {archive};
    o.Classic = s.Classic;
    o.Plus = false;
    o.Embedded = true;
    o.PadQuit = false;
    o.KeepFiles = false;
    o.KeepSettings = false;
    // Nobody rewinds here, and the history would grow with every frame.
    o.Rewind = false;
    o.Heard = s.Sound;
    o.RunAhead = 0;
    return o;
}

// Builds the run for s, playing script (its lines that are not input);
// error holds the loader's words on failure.
std::unique_ptr<script::Run> build(const Setup& s, script::Replay script, script::Drawing draw, std::string& error) {
    std::optional<tempArchive> temp;
    std::string archive = s.Path;
    if (archive.empty() && !s.Bytes.empty()) {
        temp.emplace(s.Bytes);
        if (!temp->Error.empty() || temp->path.empty()) {
            error = temp->Error.empty() ? "cannot create a temporary file for the ROM set" : temp->Error;
            return nullptr;
        }
        archive = temp->path;
    }
    if (archive.empty()) archive = DemoSet();
    if (archive.empty()) {
        error = "no ROM set given and no demo set found (build the demo target, or pass roms=)";
        return nullptr;
    }
    script::Run::Made made = script::Run::New(optionsFor(s, archive), std::move(script), draw);
    if (!made.Ok()) {
        error = made.Error;
        for (const assets::ShortEntry& e : made.Short) {
            error += '\n';
            error += assets::ShortText(e);
        }
        return nullptr;
    }
    if (s.Switches) {
        cabinet::Cabinet& c = made.R->Cab();
        c.SetSwitches(*s.Switches);
        c.ResetMachine();
        c.Say("");
    }
    return std::move(made.R);
}

// The ticks the headless runner runs a script with no lines for.
constexpr std::int64_t runnerTicks = 600;

}  // namespace

std::string_view ControlName(std::size_t bit) { return controlOf(bit).Name; }

std::string DemoSet() {
    std::error_code ec;
    for (const char* p : {QUELBAR_PY_DEMO_BUILT, QUELBAR_PY_DEMO_INSTALLED})
        if (std::filesystem::is_regular_file(p, ec)) return p;
    return {};
}

struct Cab::Parts {
    std::unique_ptr<script::Run> Run;
    cabinet::Input In;
    std::uint8_t Held = 0;
    // The sound the ticks gave since it was last taken; the oldest goes
    // first beyond a quarter of a second, as the cabinet's own ring does.
    std::vector<float> Sound;
    std::size_t SoundKept = 0;
    script::Observer Heard;
    cabinet::Cabinet& C() { return Run->Cab(); }
};

std::unique_ptr<Cab> Cab::Open(const Setup& s, std::string& error) {
    auto parts = std::make_unique<Parts>();
    // Drawn only when asked: the observation reads the picture itself.
    parts->Run = build(s, script::Replay({}, {}), {.Every = 0, .FollowScreen = false}, error);
    if (!parts->Run) return nullptr;
    if (s.Sound) {
        Parts* q = parts.get();
        q->SoundKept = static_cast<std::size_t>(q->C().SampleRate() / 4 * 2);
        q->Heard = [q](const script::TickReport& r) {
            q->Sound.insert(q->Sound.end(), r.Sound.begin(), r.Sound.end());
            if (q->Sound.size() > q->SoundKept)
                q->Sound.erase(q->Sound.begin(), q->Sound.end() - static_cast<std::ptrdiff_t>(q->SoundKept));
            return true;
        };
    }
    std::unique_ptr<Cab> c(new Cab(std::move(parts)));
    const cabinet::Picture pic = c->p->Run->Draw();
    c->w = pic.Canvas->W;
    c->h = pic.Canvas->H;
    return c;
}

Cab::Cab(std::unique_ptr<Parts> parts) : p(std::move(parts)) {}
Cab::~Cab() {
    if (p && p->Run) p->Run->Close();
}

void Cab::Tick(std::uint8_t held) {
    cabinet::Input& in = p->In;
    for (std::size_t bit = 0; bit < ControlCount; bit++) {
        const auto k = static_cast<std::size_t>(controlOf(bit).Keys[0]);
        const bool down = (held >> bit) & 1;
        const bool was = (p->Held >> bit) & 1;
        in.Held[k] = down;
        in.Pressed[k] = down && !was;
    }
    p->Held = held;
    (void)p->Run->Step(1, in, p->Heard);
}

std::int64_t Cab::Score() const { return p->C().Stats().Score; }
std::int64_t Cab::Lives() const { return cabinet::Observe(p->C().Machine()).Lives; }
bool Cab::InPlay() const { return cabinet::Observe(p->C().Machine()).GameFlag == 1; }
std::int64_t Cab::Frames() const { return p->C().Now().Frames; }
std::span<std::uint8_t> Cab::RAM() { return p->C().WorkRAM(); }

namespace {
// The canvas as RGB rows; the caller's buffer holds canvas.H x canvas.W x 3.
void copyRGB(const video::Image& c, std::uint8_t* out) {
    for (std::int64_t y = 0; y < c.H; y++) {
        const std::uint8_t* row = c.Pix.data() + y * c.Stride;
        for (std::int64_t x = 0; x < c.W; x++, out += 3) {
            out[0] = row[x * 4];
            out[1] = row[x * 4 + 1];
            out[2] = row[x * 4 + 2];
        }
    }
}
}  // namespace

void Cab::RGB(std::uint8_t* rgb) {
    const cabinet::Picture pic = p->Run->Draw();
    copyRGB(*pic.Canvas, rgb);
}

void Cab::Gray(std::uint8_t* gray) {
    const cabinet::Picture pic = p->Run->Draw();
    const video::Image& c = *pic.Canvas;
    for (std::int64_t y = 0; y < c.H; y++) {
        const std::uint8_t* row = c.Pix.data() + y * c.Stride;
        for (std::int64_t x = 0; x < c.W; x++) {
            const std::uint8_t* px = row + x * 4;
            // Integer weights, so that every platform gives the same bytes.
            *gray++ = static_cast<std::uint8_t>((299 * px[0] + 587 * px[1] + 114 * px[2] + 500) / 1000);
        }
    }
}

void Cab::SaveState(std::vector<std::uint8_t>& out) const { p->C().SaveState(out); }

std::string Cab::LoadState(std::span<const std::uint8_t> bytes) {
    const cabinet::StateResult r = p->C().LoadState(bytes);
    if (r.Ok()) {
        // The held controls are the tick's, not the state's: after a load
        // the next press counts from nothing held, as after a reset.
        p->Held = 0;
        p->In = {};
        p->C().Say("");
        return {};
    }
    return r.Error;
}

std::size_t Cab::SoundWaiting() const { return p->Sound.size(); }
std::size_t Cab::TakeSound(std::span<float> out) {
    const std::size_t n = std::min(out.size(), p->Sound.size());
    std::copy_n(p->Sound.begin(), n, out.begin());
    p->Sound.erase(p->Sound.begin(), p->Sound.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
}
std::int64_t Cab::SampleRate() const { return p->C().SampleRate(); }

Replayed Replay(const Setup& s, std::string_view text, const std::string& base, std::int64_t ticks) {
    Replayed r;
    script::Result parsed = script::Parse(text);
    if (!parsed.Ok()) {
        r.Error = parsed.Error;
        return r;
    }
    const std::int64_t length = parsed.Length();
    // As the runner plays a script: its screen lines followed.
    std::unique_ptr<script::Run> run =
        build(s, script::Replay(std::move(parsed.Events), base, parsed.End), script::Drawing{}, r.Error);
    if (!run) return r;
    if (ticks <= 0) ticks = length > 0 ? length : runnerTicks;
    const script::Run::Stepped stepped = run->Step(ticks);
    r.Frames = run->Ticks();
    if (!stepped.Ok()) {
        r.Error = stepped.Error;
        run->Close();
        return r;
    }
    cabinet::Cabinet& cab = run->Cab();
    r.Score = cab.Stats().Score;
    const cabinet::Picture pic = run->Draw();
    r.Width = pic.Canvas->W;
    r.Height = pic.Canvas->H;
    r.RGB.resize(static_cast<std::size_t>(r.Width * r.Height * 3));
    copyRGB(*pic.Canvas, r.RGB.data());
    const std::span<std::uint8_t> ram = cab.WorkRAM();
    r.RAM.assign(ram.begin(), ram.end());
    run->Close();
    return r;
}

}  // namespace pyq
