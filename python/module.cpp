// The Python face of the module: argument checks with clear errors, numpy
// arrays in and out, the interpreter's lock released while machines run.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "adapter.h"
#include "env.h"

namespace py = pybind11;
using namespace py::literals;

namespace pyq {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Leaves as a C++ exception, which pybind11 turns into a Python ValueError at the call's boundary.
// Being noreturn, it lets a check stand alone: the code after it can rely on the condition.
[[noreturn]] void valueError(const std::string& what) { throw py::value_error(what); }
// As valueError, for an argument of the wrong kind instead of a wrong value.
[[noreturn]] void typeError(const std::string& what) { throw py::type_error(what); }

// A whole number from obj, named for the message; bool is not one.
std::int64_t integer(const py::handle& obj, const char* name) {
    // Python's bool is a subclass of int and has __index__ too, so without the first test True
    // would pass as 1. A float has no __index__ and is refused instead of being cut: 4.0 is an
    // error, while a numpy integer is taken.
    if (py::isinstance<py::bool_>(obj) || !py::hasattr(obj, "__index__"))
        typeError(std::string(name) + " must be an integer, not " + std::string(py::str(obj.get_type().attr("__name__"))));
    return obj.attr("__index__")().cast<std::int64_t>();
}

// The length comes from the Python object, so zero bytes inside the data are kept. The result is
// plain C++ memory, which can be read with the interpreter's lock released.
Bytes bytesOf(const py::handle& obj) {
    const std::string s = py::bytes(py::reinterpret_borrow<py::object>(obj));
    return Bytes(s.begin(), s.end());
}

// The ROM set: None (the demo set), a path (str or path-like) or the
// archive's bytes. A path's bytes are kept as well, for pickling.
Setup setupOf(const py::handle& roms, const py::handle& view, const py::handle& sound, const py::handle& switches) {
    Setup s;
    if (roms.is_none()) {
        s.Path = DemoSet();
        if (s.Path.empty()) valueError("no ROM set given and no demo set found (build the demo target, or pass roms=)");
    } else if (py::isinstance<py::bytes>(roms) || py::isinstance<py::bytearray>(roms) ||
               py::isinstance<py::memoryview>(roms)) {
        s.Bytes = bytesOf(py::bytes(py::reinterpret_borrow<py::object>(roms)));
        if (s.Bytes.empty()) valueError("roms: the archive's bytes are empty");
    } else if (py::isinstance<py::str>(roms) || py::hasattr(roms, "__fspath__")) {
        s.Path = py::module_::import("os").attr("fsdecode")(roms).cast<std::string>();
    } else {
        typeError("roms must be None, a path or the archive's bytes");
    }
    // Runs for the demo set's path as well as for a given one. A file that can't be opened leaves
    // Bytes empty and Path set, so the cabinet is still opened from the path and the loader itself
    // says what is wrong.
    if (!s.Path.empty()) {
        std::ifstream f(s.Path, std::ios::binary);
        if (f) s.Bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    if (!py::isinstance<py::str>(view)) typeError("view must be \"classic\" or \"landscape\"");
    const std::string v = view.cast<std::string>();
    if (v != "classic" && v != "landscape") valueError("view must be \"classic\" or \"landscape\", not \"" + v + "\"");
    s.Classic = v == "classic";
    // Takes any object by its truth value, as Python's bool() does: 0 and None are off, a
    // non-empty string is on.
    s.Sound = py::bool_(py::reinterpret_borrow<py::object>(sound));
    if (!switches.is_none()) {
        const std::int64_t d = integer(switches, "switches");
        // Checked before the narrowing below, which would turn 256 into 0.
        if (d < 0 || d > 255) valueError("switches must be a byte, 0..255");
        s.Switches = static_cast<std::uint8_t>(d);
    }
    return s;
}

// Builds from bytes when they are there (a pickled environment on another
// machine has no path), else from the path.
Setup forBuild(Setup s) {
    // Only with both set is there a choice to make. The bytes are used when the path is empty, so
    // clearing the path is what selects them.
    if (!s.Bytes.empty() && !s.Path.empty()) {
        // The path, when it still reads the same, names the files in errors.
        std::ifstream f(s.Path, std::ios::binary);
        Bytes now;
        if (f) now.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        // A file that is gone or unreadable leaves now empty, which differs from the kept bytes,
        // so it counts as changed. The machine built is then the one whose bytes a pickle carries.
        if (now != s.Bytes) s.Path.clear();
    }
    return s;
}

// The array's memory is not cleared, so the caller must fill every byte. Creating it is a Python
// operation: it has to happen while the interpreter's lock is held.
py::array_t<std::uint8_t> newArray(const std::vector<std::int64_t>& shape) {
    return py::array_t<std::uint8_t>(std::vector<py::ssize_t>(shape.begin(), shape.end()));
}

py::tuple shapeOf(const std::vector<std::int64_t>& shape) {
    py::tuple t(shape.size());
    for (std::size_t i = 0; i < shape.size(); i++) t[i] = shape[i];
    return t;
}

// In the order of Actions, since a name's position in the list is the number step takes.
py::list actionNames() {
    py::list l;
    for (const ActionDef& a : Actions) l.append(a.Name);
    return l;
}

// The environment's settings from the constructor's keywords.
struct EnvArgs {
    Config Cfg;
    py::dict Kwargs;  // as given, for pickling
};

// Shared by Env's constructor, its unpickling and VectorEnv, so the three refuse the same values
// with the same messages. No machine is built here: a bad argument fails before the start-up
// frames are spent.
EnvArgs envArgs(py::object roms, py::object obs, py::object view, py::object frameskip, py::object sticky,
                py::object maxFrames, py::object noopMax, py::object sound, py::object switches) {
    EnvArgs a;
    a.Cfg.Machine = setupOf(roms, view, sound, switches);
    if (!py::isinstance<py::str>(obs)) typeError("obs must be \"rgb\", \"gray\" or \"ram\"");
    const std::string o = obs.cast<std::string>();
    if (o == "rgb") a.Cfg.Kind = Obs::RGB;
    else if (o == "gray") a.Cfg.Kind = Obs::Gray;
    else if (o == "ram") a.Cfg.Kind = Obs::RAM;
    else valueError("obs must be \"rgb\", \"gray\" or \"ram\", not \"" + o + "\"");
    a.Cfg.Frameskip = integer(frameskip, "frameskip");
    if (a.Cfg.Frameskip < 1) valueError("frameskip must be at least 1");
    // An int passes through its __float__; a string has none and is refused. A bool is refused
    // although it would convert to 0 or 1.
    if (py::isinstance<py::bool_>(sticky) || !(py::isinstance<py::float_>(sticky) || py::hasattr(sticky, "__float__")))
        typeError("repeat_action_probability must be a number");
    a.Cfg.Sticky = sticky.cast<double>();
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too.
    if (!(a.Cfg.Sticky >= 0 && a.Cfg.Sticky <= 1)) valueError("repeat_action_probability must be in 0..1");
    // None becomes 0, the value Env::Step takes as no limit.
    a.Cfg.MaxEpisodeFrames = maxFrames.is_none() ? 0 : integer(maxFrames, "max_episode_frames");
    if (a.Cfg.MaxEpisodeFrames < 0) valueError("max_episode_frames must be 0 or more (0 or None: no limit)");
    a.Cfg.NoopMax = integer(noopMax, "noop_max");
    if (a.Cfg.NoopMax < 0) valueError("noop_max must be 0 or more");
    // The ROM set is left out because a pickle carries it as bytes of its own. Unpickling looks
    // these keys up by name, so a new setting has to be added here, in that constructor and in
    // VectorEnv's list of known keywords.
    a.Kwargs = py::dict("obs"_a = obs, "view"_a = view, "frameskip"_a = frameskip,
                        "repeat_action_probability"_a = sticky, "max_episode_frames"_a = maxFrames,
                        "noop_max"_a = noopMax, "sound"_a = sound, "switches"_a = switches);
    return a;
}

// Works on a copy of the settings: forBuild may clear the path in it, while the caller's Config
// keeps both path and bytes.
std::unique_ptr<Env> makeEnv(const Config& c) {
    Config built = c;
    built.Machine = forBuild(c.Machine);
    std::string error;
    auto e = std::make_unique<Env>(built, error);
    // Env's constructor reports failure through this string instead of throwing, and an Env that
    // failed has no cabinet, so it must not reach the caller.
    if (!error.empty()) valueError(error);
    // The bytes stay for pickling even when the cabinet was built from the path.
    return e;
}

std::optional<std::uint64_t> seedOf(const py::handle& seed) {
    if (seed.is_none()) return std::nullopt;
    if (py::isinstance<py::bool_>(seed) || !py::hasattr(seed, "__index__")) typeError("seed must be an integer or None");
    const py::int_ v = seed.attr("__index__")();
    // Compared as Python integers because 2**64 itself doesn't fit in 64 bits. Testing before the
    // cast gives -1 and 2**64 this message, while 2**64-1 still passes.
    if (v < py::int_(0) || v >= py::int_(py::module_::import("builtins").attr("pow")(2, 64)))
        valueError("seed must be in 0..2**64-1");
    return v.cast<std::uint64_t>();
}

// Makes Python objects, so it is called outside the scopes that release the interpreter's lock.
py::dict infoOf(const Env& e) {
    return py::dict("score"_a = e.Score(), "lives"_a = e.Lives(), "frame"_a = e.Frame(),
                    "episode_frame"_a = e.EpisodeFrame());
}

// Holds the settings beside the running environment, since a pickle needs them and Env's own saved
// state has none of them.
class PyEnv {
public:
    PyEnv(py::object roms, py::object obs, py::object view, py::object frameskip, py::object sticky,
          py::object maxFrames, py::object noopMax, py::object sound, py::object switches) {
        EnvArgs a = envArgs(roms, obs, view, frameskip, sticky, maxFrames, noopMax, sound, switches);
        cfg = a.Cfg;
        kwargs = a.Kwargs;
        env = makeEnv(cfg);
    }
    // From a pickle: the settings, the ROM set's bytes, the state.
    PyEnv(py::dict kw, const Bytes& roms, const Bytes& state) : kwargs(kw) {
        // Passing the set as bytes leaves the path empty, so no ROM file is needed where the
        // pickle is opened. The settings go through the same checks as a direct call.
        EnvArgs a = envArgs(py::bytes(reinterpret_cast<const char*>(roms.data()), roms.size()), kw["obs"],
                            kw["view"], kw["frameskip"], kw["repeat_action_probability"], kw["max_episode_frames"],
                            kw["noop_max"], kw["sound"], kw["switches"]);
        cfg = a.Cfg;
        env = makeEnv(cfg);
        // makeEnv has already played this machine to its first frame in play, and that snapshot
        // serves later resets. The saved state then replaces the position, the generator and the
        // counters, so the episode goes on where it was pickled.
        if (std::string why = env->LoadState(state); !why.empty()) valueError("load_state: " + why);
    }

    // Every use of the machine goes through here, so that a call after close() raises an error
    // instead of following a null pointer.
    Env& live() {
        if (!env) valueError("the environment is closed");
        return *env;
    }
    py::array_t<std::uint8_t> observe() {
        Env& e = live();
        py::array_t<std::uint8_t> out = newArray(e.ObsShape());
        // The pointer is taken before the lock is released, because asking the array for it
        // belongs to the Python side. Observe then writes through plain memory.
        std::uint8_t* p = out.mutable_data();
        py::gil_scoped_release free;
        e.Observe(p);
        return out;
    }
    py::tuple reset(py::object seed, py::object options) {
        // Seed and options are checked before the machine is touched, so a refused call leaves the
        // episode as it was.
        const std::optional<std::uint64_t> s = seedOf(seed);
        if (!options.is_none() && !py::isinstance<py::dict>(options)) typeError("options must be a dict or None");
        Env& e = live();
        {
            // Other Python threads can run during the idle frames. The inner scope takes the lock
            // back before observe and infoOf create their objects.
            py::gil_scoped_release free;
            e.Reset(s);
        }
        return py::make_tuple(observe(), infoOf(e));
    }
    py::tuple step(py::object action) {
        Env& e = live();
        // Set by reset, and also by loading a state that was saved after a reset, so step may
        // follow load_state directly.
        if (!e.Started()) valueError("call reset() before step()");
        const std::int64_t a = integer(action, "action");
        // Env::Step uses the number as an index without checking it, so the range has to be
        // enforced here.
        if (a < 0 || a >= ActionCount)
            valueError("action must be in range(" + std::to_string(ActionCount) + "), not " + std::to_string(a));
        StepResult r;
        py::array_t<std::uint8_t> out = newArray(e.ObsShape());
        std::uint8_t* p = out.mutable_data();
        {
            // Nothing inside may touch a Python object: the action is already a C++ integer and
            // the observation goes to the pointer taken above. One release covers both the frames
            // and the picture.
            py::gil_scoped_release free;
            r = e.Step(a);
            e.Observe(p);
        }
        return py::make_tuple(out, static_cast<double>(r.Reward), r.Terminated, r.Truncated, infoOf(e));
    }
    py::array_t<std::uint8_t> render() {
        Env& e = live();
        // Sized from the cabinet and not from the observation, so an environment observing RAM
        // still gives a picture.
        py::array_t<std::uint8_t> out = newArray({e.Machine().Height(), e.Machine().Width(), 3});
        std::uint8_t* p = out.mutable_data();
        py::gil_scoped_release free;
        e.Render(p);
        return out;
    }
    py::bytes saveState() {
        const Bytes s = live().SaveState();
        // Built with an explicit length, since a state may contain zero bytes.
        return py::bytes(reinterpret_cast<const char*>(s.data()), s.size());
    }
    void loadState(py::object state) {
        if (!py::isinstance<py::bytes>(state) && !py::isinstance<py::bytearray>(state))
            typeError("load_state takes the bytes save_state gave");
        const Bytes b = bytesOf(py::bytes(state));
        // A refusal leaves the environment as it was, because Env::LoadState decides before it
        // changes anything.
        if (std::string why = live().LoadState(b); !why.empty()) valueError("load_state: " + why);
    }
    py::tuple getState() {
        // These are the bytes kept when the set was first read, not the file as it is now.
        const Bytes& roms = cfg.Machine.Bytes;
        if (roms.empty()) valueError("this environment's ROM set could not be read as bytes: it cannot be pickled");
        // The order is the one the unpickling function reads: settings, ROM set, state. saveState
        // goes through live(), so a closed environment can't be pickled.
        return py::make_tuple(kwargs, py::bytes(reinterpret_cast<const char*>(roms.data()), roms.size()), saveState());
    }
    // Only the machine goes; the settings stay. Resetting an empty pointer does nothing, which
    // makes a second call harmless.
    void close() { env.reset(); }

    Config cfg;
    py::dict kwargs;
    std::unique_ptr<Env> env;
};

// Keeps n environments and one pool, and does the work in three stages: check and allocate with
// the interpreter's lock held, run the machines without it, then build the Python results with it
// again. Each job writes only the slots of its own index, so the workers need no lock among
// themselves.
class PyVectorEnv {
public:
    PyVectorEnv(py::object n, py::object threads, py::kwargs kw) {
        const std::int64_t count = integer(n, "n");
        if (count < 1) valueError("n must be at least 1");
        // hardware_concurrency may return 0 when the number is unknown; the maximum makes that one
        // thread.
        std::int64_t t = std::max<std::int64_t>(1, std::thread::hardware_concurrency());
        if (!threads.is_none()) {
            t = integer(threads, "threads");
            if (t < 1) valueError("threads must be at least 1");
        }
        // More threads than environments would only wait: 4 environments on 16 cores get 4
        // threads.
        t = std::min(t, count);
        static const char* known[] = {"roms", "obs", "view", "frameskip", "repeat_action_probability",
                                      "max_episode_frames", "noop_max", "sound", "switches"};
        // The keywords arrive as a plain dict, so a misspelt one would be silently ignored without
        // this check. TypeError is what Python raises for an unexpected keyword.
        for (const auto& item : kw) {
            const std::string k = py::str(item.first);
            if (std::find_if(std::begin(known), std::end(known), [&](const char* s) { return k == s; }) ==
                std::end(known))
                typeError("VectorEnv got an unexpected keyword argument '" + k + "'");
        }
        // The defaults given through arg repeat those in Env's binding below. Both places must
        // change together, or a VectorEnv would no longer match an Env made with the same
        // keywords.
        const auto arg = [&kw](const char* name, py::object def) { return kw.contains(name) ? kw[name] : def; };
        EnvArgs a = envArgs(arg("roms", py::none()), arg("obs", py::str("rgb")), arg("view", py::str("classic")),
                            arg("frameskip", py::int_(4)), arg("repeat_action_probability", py::float_(0.25)),
                            arg("max_episode_frames", py::int_(108000)), arg("noop_max", py::int_(30)),
                            arg("sound", py::bool_(false)), arg("switches", py::none()));
        envs.resize(static_cast<std::size_t>(count));
        // One string per environment, so the threads can report failures without sharing anything
        // or raising Python errors.
        std::vector<std::string> errors(envs.size());
        Config built = a.Cfg;
        // Done once for the whole batch: the file is compared with the kept bytes a single time,
        // and all n machines are built from the same decision.
        built.Machine = forBuild(a.Cfg.Machine);
        pool = std::make_unique<Pool>(static_cast<std::size_t>(t));
        {
            py::gil_scoped_release free;
            // Each environment plays its own start-up here, so construction is spread over the
            // pool as well. built is only read, and Env takes its own copy.
            pool->Run(envs.size(), [&](std::size_t i) { envs[i] = std::make_unique<Env>(built, errors[i]); });
        }
        // Raised after the lock is back. When several failed, the one with the lowest index is
        // reported.
        for (const std::string& e : errors)
            if (!e.empty()) valueError(e);
        // Taken from the first environment for all of them, as they share one configuration.
        shape = envs[0]->ObsShape();
        bytes = envs[0]->ObsBytes();
    }

    // Puts n in front of one observation's shape: 8 environments with the classic rgb picture give
    // 8, 256, 208, 3.
    std::vector<std::int64_t> batchShape() const {
        std::vector<std::int64_t> s{static_cast<std::int64_t>(envs.size())};
        s.insert(s.end(), shape.begin(), shape.end());
        return s;
    }
    // close() empties envs, and a constructed VectorEnv has at least one, so an empty list means
    // closed.
    void live() const {
        if (envs.empty()) valueError("the environment is closed");
    }
    // Reads the environments directly, so it may run only when no pool job is active. reset and
    // step call it after Run has returned.
    py::dict infos() {
        const std::size_t n = envs.size();
        py::array_t<std::int64_t> score(n), lives(n), frame(n), ep(n);
        for (std::size_t i = 0; i < n; i++) {
            score.mutable_at(i) = envs[i]->Score();
            lives.mutable_at(i) = envs[i]->Lives();
            frame.mutable_at(i) = envs[i]->Frame();
            ep.mutable_at(i) = envs[i]->EpisodeFrame();
        }
        return py::dict("score"_a = score, "lives"_a = lives, "frame"_a = frame, "episode_frame"_a = ep);
    }
    py::tuple reset(py::object seed, py::object options) {
        live();
        if (!options.is_none() && !py::isinstance<py::dict>(options)) typeError("options must be a dict or None");
        const std::size_t n = envs.size();
        std::vector<std::optional<std::uint64_t>> seeds(n);
        // Only these kinds count as one seed per environment; anything else goes to seedOf as a
        // single seed, which refuses what is not an integer or None.
        if (!seed.is_none() && (py::isinstance<py::list>(seed) || py::isinstance<py::tuple>(seed) ||
                                py::isinstance<py::array>(seed))) {
            const py::sequence s = py::reinterpret_borrow<py::sequence>(seed);
            if (py::len(s) != n) valueError("seed: a list of " + std::to_string(n) + " seeds, one per environment");
            // An entry may be None, and that environment goes on with its own generator. The whole
            // list is read before the first reset, so a bad entry changes nothing.
            for (std::size_t i = 0; i < n; i++) seeds[i] = seedOf(s[i]);
        } else if (const auto s = seedOf(seed)) {
            // Seed 5 with three environments gives 5, 6 and 7. The sum is unsigned and wraps:
            // after 2**64-1 comes 0. With seed None this branch is skipped and no generator is
            // restarted.
            for (std::size_t i = 0; i < n; i++) seeds[i] = *s + i;
        }
        py::array_t<std::uint8_t> obs = newArray(batchShape());
        std::uint8_t* p = obs.mutable_data();
        {
            py::gil_scoped_release free;
            pool->Run(n, [&](std::size_t i) {
                envs[i]->Reset(seeds[i]);
                // Row i starts at i * bytes. The classic rgb picture has 256 * 208 * 3 = 159744
                // bytes, so row 2 begins at 319488 and no two jobs write the same memory.
                envs[i]->Observe(p + i * bytes);
            });
        }
        return py::make_tuple(obs, infos());
    }
    py::tuple step(py::object actions) {
        live();
        const std::size_t n = envs.size();
        const py::array arr = py::array::ensure(actions);
        // ensure gives an empty handle instead of raising when the object can't become an array,
        // so that case ends in the same message as a wrong length.
        if (!arr || arr.ndim() != 1 || static_cast<std::size_t>(arr.shape(0)) != n)
            valueError("actions: one action per environment, " + std::to_string(n) + " in all");
        // Lets signed and unsigned integers through. Floats and bools have other kind codes and
        // are refused instead of being converted.
        if (arr.dtype().kind() != 'i' && arr.dtype().kind() != 'u') typeError("actions must be integers");
        const py::array_t<std::int64_t, py::array::forcecast> a(arr);
        std::vector<std::int64_t> act(a.data(), a.data() + n);
        // All actions are checked before any environment steps. One bad entry therefore leaves the
        // whole batch where it was, not half of it a step ahead.
        for (std::size_t i = 0; i < n; i++) {
            if (!envs[i]->Started()) valueError("call reset() before step()");
            if (act[i] < 0 || act[i] >= ActionCount)
                valueError("actions[" + std::to_string(i) + "] must be in range(" + std::to_string(ActionCount) +
                           "), not " + std::to_string(act[i]));
        }
        py::array_t<std::uint8_t> obs = newArray(batchShape());
        py::array_t<double> reward(n);
        py::array_t<bool> term(n), trunc(n), ended(n);
        py::array_t<std::int64_t> fScore(n), fLives(n), fFrame(n), fEp(n);
        std::uint8_t* po = obs.mutable_data();
        // The ended episodes' last observations go to a buffer kept from
        // step to step: a second fresh array each step would cost as much
        // again in new pages as the observations themselves.
        finals.resize(n * bytes);
        std::uint8_t* pl = finals.data();
        // Plain vectors take the results while the lock is released; the numpy arrays are filled
        // from them later. The values start at zero, so an environment whose episode goes on shows
        // 0 in final_info.
        std::vector<StepResult> r(n);
        std::vector<std::int64_t> fs(n), fl(n), ff(n), fe(n);
        {
            py::gil_scoped_release free;
            pool->Run(n, [&](std::size_t i) {
                Env& e = *envs[i];
                r[i] = e.Step(act[i]);
                // Either ending starts a new episode, and the two are never both set, since
                // Env::Step truncates only what has not terminated.
                if (r[i].Terminated || r[i].Truncated) {
                    // Same-step autoreset: the last observation goes to
                    // info["final_obs"], the new episode's first is returned.
                    e.Observe(pl + i * bytes);
                    // Read before Reset, which puts the machine back at the start of a game and
                    // sets the episode's frame count to zero.
                    fs[i] = e.Score();
                    fl[i] = e.Lives();
                    ff[i] = e.Frame();
                    fe[i] = e.EpisodeFrame();
                    // Without a seed the generator goes on, so one seed fixes the whole series of
                    // episodes and not just the first.
                    e.Reset(std::nullopt);
                }
                // Runs for every environment: after an ending this is the new episode's first
                // picture, otherwise the one the step led to.
                e.Observe(po + i * bytes);
            });
        }
        for (std::size_t i = 0; i < n; i++) {
            reward.mutable_at(i) = static_cast<double>(r[i].Reward);
            term.mutable_at(i) = r[i].Terminated;
            trunc.mutable_at(i) = r[i].Truncated;
            ended.mutable_at(i) = r[i].Terminated || r[i].Truncated;
            fScore.mutable_at(i) = fs[i];
            fLives.mutable_at(i) = fl[i];
            fFrame.mutable_at(i) = ff[i];
            fEp.mutable_at(i) = fe[i];
        }
        // Read after the automatic resets, so for an ended episode these are the new episode's
        // numbers; the old ones are in final_info.
        py::dict info = infos();
        bool any = false;
        for (std::size_t i = 0; i < n; i++) any = any || r[i].Terminated || r[i].Truncated;
        // Most of the cost of a full batch is avoided when nothing ended: the array then has the
        // shape (0,).
        py::array_t<std::uint8_t> last = newArray(any ? batchShape() : std::vector<std::int64_t>{0});
        if (any) {
            std::uint8_t* to = last.mutable_data();
            for (std::size_t i = 0; i < n; i++) {
                // Rows without an ending are cleared because the new array's memory holds
                // arbitrary bytes.
                if (r[i].Terminated || r[i].Truncated) std::memcpy(to + i * bytes, pl + i * bytes, bytes);
                else std::memset(to + i * bytes, 0, bytes);
            }
        }
        info["final_obs"] = last;
        info["_final_obs"] = ended;
        info["final_info"] = py::dict("score"_a = fScore, "lives"_a = fLives, "frame"_a = fFrame, "episode_frame"_a = fEp);
        return py::make_tuple(obs, reward, term, trunc, info);
    }
    void close() {
        // The pool goes first: its destructor joins the threads, so none is left when the
        // environments are freed.
        pool.reset();
        envs.clear();
    }

    std::vector<std::unique_ptr<Env>> envs;
    // Declared after envs and so destroyed before it, which gives the same order as close() when
    // the object is simply dropped.
    std::unique_ptr<Pool> pool;
    std::vector<std::int64_t> shape;
    std::size_t bytes = 0;
    // Row i belongs to environment i, as in the batch that step returns.
    Bytes finals;
};

// Builds the byte Cab::Tick takes, one bit per name. [\"Left\", \"Fire\"] gives 8 | 32 = 40; a
// name given twice changes nothing, and an empty list holds no control.
std::uint8_t controlsOf(const py::handle& controls) {
    // A string can be iterated too, so \"Fire\" would otherwise be read as the controls F, i, r
    // and e.
    if (py::isinstance<py::str>(controls)) typeError("controls: a list of control names, e.g. [\"Left\", \"Fire\"]");
    std::uint8_t held = 0;
    for (const py::handle& c : controls) {
        if (!py::isinstance<py::str>(c)) typeError("controls: names of controls, as strings");
        const std::string name = c.cast<std::string>();
        std::size_t bit = 0;
        // Both sides are lowered before comparing, which is why case is ignored. The cast to
        // unsigned char is needed because tolower is undefined for negative values.
        auto lower = [](std::string s) {
            for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            return s;
        };
        while (bit < ControlCount && lower(std::string(ControlName(bit))) != lower(name)) bit++;
        // The search ran past the last control, so the name matched none; the message lists the
        // valid ones.
        if (bit == ControlCount) {
            std::string known;
            for (std::size_t b = 0; b < ControlCount; b++) known += (b ? ", " : "") + std::string(ControlName(b));
            valueError("no control named \"" + name + "\" (the controls: " + known + ")");
        }
        // The position in the name list is the bit number, so ControlName must keep the order of
        // the Control enum.
        held = static_cast<std::uint8_t>(held | (1u << bit));
    }
    return held;
}

// The cabinet without the environment's rules: no coin is inserted, and no reward, episode or
// repeated action exists here.
class PyMachine {
public:
    PyMachine(py::object roms, py::object view, py::object sound, py::object switches) {
        // Nothing is kept for pickling, so the checked setup goes straight to the cabinet.
        Setup s = forBuild(setupOf(roms, view, sound, switches));
        std::string error;
        cab = Cab::Open(s, error);
        if (!cab) valueError(error);
    }
    Cab& live() {
        if (!cab) valueError("the machine is closed");
        return *cab;
    }
    void run(py::object frames, py::object controls) {
        Cab& c = live();
        const std::int64_t n = integer(frames, "frames");
        if (n < 0) valueError("frames must be 0 or more");
        // Names are checked even when frames is 0. The lock can be released after this, as the
        // loop needs only the byte.
        const std::uint8_t held = controlsOf(controls);
        py::gil_scoped_release free;
        // The same byte is held in every tick, so a control counts as pressed in the first one at
        // most. Pressing it twice takes a run without it in between.
        for (std::int64_t i = 0; i < n; i++) c.Tick(held);
    }
    py::array_t<std::uint8_t> picture() {
        Cab& c = live();
        py::array_t<std::uint8_t> out = newArray({c.Height(), c.Width(), 3});
        c.RGB(out.mutable_data());
        return out;
    }
    py::array_t<float> sound() {
        Cab& c = live();
        // Rounded down to whole left and right pairs: 7 waiting samples give 6, which is 3 rows.
        const std::size_t n = c.SoundWaiting() / 2 * 2;
        py::array_t<float> out(std::vector<py::ssize_t>{static_cast<py::ssize_t>(n / 2), 2});
        const std::size_t got = c.TakeSound(std::span<float>(out.mutable_data(), n));
        // If fewer samples came than were announced, the array is cut to the rows really filled,
        // so no unset memory is handed out.
        if (got != n) out.resize({static_cast<py::ssize_t>(got / 2), py::ssize_t{2}});
        return out;
    }
    std::unique_ptr<Cab> cab;
};

py::dict replay(py::object roms, py::object script, py::object base, py::object frames) {
    const std::int64_t ticks = frames.is_none() ? 0 : integer(frames, "frames");
    // 0 already means the runner's own length inside Replay, so an explicit 0 is refused here
    // instead of quietly playing the whole script.
    if (!frames.is_none() && ticks < 1) valueError("frames must be at least 1 (None: as the runner)");
    // Fixed to the portrait view, no sound and the default switches; a caller chooses only the ROM
    // set.
    Setup s = forBuild(setupOf(roms, py::str("classic"), py::bool_(false), py::none()));
    if (!py::isinstance<py::str>(script)) typeError("the recording must be given as its text");
    const std::string text = script.cast<std::string>();
    const std::string dir = base.is_none() ? std::string() : py::module_::import("os").attr("fsdecode")(base).cast<std::string>();
    Replayed r;
    {
        py::gil_scoped_release free;
        // Setup, text and folder are C++ copies by now, so the whole recording plays without the
        // interpreter's lock.
        r = Replay(s, text, dir, ticks);
    }
    // Tested before the arrays are made, since a result with an error has no picture to copy.
    if (!r.Error.empty()) valueError(r.Error);
    py::array_t<std::uint8_t> pic = newArray({r.Height, r.Width, 3});
    // The copy uses the vector's length, so it relies on RGB holding exactly Height x Width x 3
    // bytes.
    std::memcpy(pic.mutable_data(), r.RGB.data(), r.RGB.size());
    py::array_t<std::uint8_t> ram(static_cast<py::ssize_t>(r.RAM.size()));
    std::memcpy(ram.mutable_data(), r.RAM.data(), r.RAM.size());
    return py::dict("score"_a = r.Score, "frames"_a = r.Frames, "picture"_a = pic, "ram"_a = ram);
}

}  // namespace
}  // namespace pyq

// The name given here must match the extension's file name, or Python can't import it. The
// bindings below hold little logic: they name the arguments, set defaults and pass on to the
// classes above.
PYBIND11_MODULE(_quelbar, m) {
    using namespace pyq;
    m.doc() = "The cabinet's machine as a learning environment (see the quelbar package).";

    py::class_<PyEnv>(m, "Env", R"doc(Env(roms=None, obs="rgb", view="classic", frameskip=4, repeat_action_probability=0.25, max_episode_frames=108000, noop_max=30, sound=False, switches=None)

One game as a learning environment, with the usual calls (reset, step, render, close).

roms: None plays the demo set (the build's, else the installed one); a path
  (str or path-like) or the ROM archive's bytes. A broken set raises
  ValueError naming the files that are missing or wrong.
obs: "rgb" (uint8 [H, W, 3]), "gray" (uint8 [H, W], integer luminance) or
  "ram" (uint8 [4096], the work RAM).
view: "classic" (H, W = 256, 208, the portrait monitor) or "landscape"
  (240, 426, the field between its side panels).
frameskip: emulated frames (1/60 s each) an action is held for per step.
repeat_action_probability: each frame runs the previous frame's action
  instead, with this probability (sticky actions), drawn from the
  environment's own seeded generator.
max_episode_frames: frames after which an episode is truncated (0 or None:
  never).
noop_max: reset waits 0..noop_max idle frames, drawn from the seed, after
  the game's first frame in play.
sound: the frames render their sound (slower; nobody takes it).
switches: the DIP switch byte (0 = ON), or None for the machine's default.

The environment pickles (its settings, the ROM set's bytes and its state),
so a Dask worker can continue an episode exactly.)doc")
        .def(py::init<py::object, py::object, py::object, py::object, py::object, py::object, py::object, py::object,
                      py::object>(),
             "roms"_a = py::none(), "obs"_a = "rgb", "view"_a = "classic", "frameskip"_a = 4,
             "repeat_action_probability"_a = 0.25, "max_episode_frames"_a = 108000, "noop_max"_a = 30,
             "sound"_a = false, "switches"_a = py::none())
        .def("reset", &PyEnv::reset, "seed"_a = py::none(), "options"_a = py::none(),
             R"doc(reset(seed=None, options=None) -> (obs, info)

Starts an episode: the machine as it was at the first frame of a game
(after a coin and Start), then 0..noop_max idle frames drawn from the
generator. seed (0..2**64-1) restarts the generator; None goes on from where
it is (from the system's entropy the first time). options is accepted and
ignored. obs is a new array (a copy); info holds score, lives, frame (frames
run since construction) and episode_frame.)doc")
        .def("step", &PyEnv::step, "action"_a,
             R"doc(step(action) -> (obs, reward, terminated, truncated, info)

Holds action (an int in range(len(action_names))) for frameskip frames;
each frame repeats the previous frame's action instead with probability
repeat_action_probability. reward (float) is the score's increase over the
step; terminated is True at game over (the step stops at that frame);
truncated is True once episode_frame reaches max_episode_frames. obs is a
new array (a copy), never changed by later steps.)doc")
        .def("render", &PyEnv::render,
             "render() -> uint8 array [H, W, 3]: the view's picture as it stands, a copy, whatever obs is.")
        .def("close", &PyEnv::close, "close(): frees the machine; calling it again does nothing.")
        .def("save_state", &PyEnv::saveState,
             "save_state() -> bytes: the machine's state, the generator and the counters.")
        .def("load_state", &PyEnv::loadState, "state"_a,
             "load_state(state): takes bytes from save_state; a state of another ROM set or a damaged one "
             "raises ValueError and changes nothing.")
        .def_property_readonly("action_names", [](const PyEnv&) { return actionNames(); },
                               "The minimal action set's names; action i is action_names[i].")
        .def_property_readonly("observation_shape", [](PyEnv& e) { return shapeOf(e.live().ObsShape()); },
                               "The observation's shape, a tuple.")
        .def_property_readonly("observation_dtype", [](const PyEnv&) { return py::dtype::of<std::uint8_t>(); },
                               "The observation's dtype: numpy.uint8.")
        .def(py::pickle([](PyEnv& e) { return e.getState(); },
                        [](py::tuple t) {
                            // The tuple comes from a pickle and may be anything, so its length is
                            // checked before its items are read.
                            if (t.size() != 3) valueError("not a pickled Env");
                            return std::make_unique<PyEnv>(t[0].cast<py::dict>(), bytesOf(t[1]), bytesOf(t[2]));
                        }));

    py::class_<PyVectorEnv>(m, "VectorEnv", R"doc(VectorEnv(n, threads=None, **env_kwargs)

n environments (each as Env(**env_kwargs)) stepped in C++ on a pool of
threads (threads=None: one per core, at most n) with the interpreter's lock
released. Environment i seeded with s behaves exactly as Env seeded with s.

Episodes that end reset by themselves in the same step (same-step
autoreset): the returned obs row is the new episode's first observation;
the ended episode's last one is in info["final_obs"] (rows valid where
info["_final_obs"] is True; an empty array when no episode ended) with its score, lives, frame and episode_frame in
info["final_info"]. Arrays returned are new (copies).)doc")
        .def(py::init<py::object, py::object, py::kwargs>(), "n"_a, "threads"_a = py::none())
        .def("reset", &PyVectorEnv::reset, "seed"_a = py::none(), "options"_a = py::none(),
             R"doc(reset(seed=None, options=None) -> (obs [n, ...], info)

seed: an int s (environment i takes s + i), a list of n seeds, or None.
info holds arrays [n] (int64) of score, lives, frame and episode_frame.)doc")
        .def("step", &PyVectorEnv::step, "actions"_a,
             R"doc(step(actions) -> (obs [n, ...], reward float64 [n], terminated bool [n], truncated bool [n], info)

actions: n integers, one per environment. info as reset's, plus final_obs,
_final_obs and final_info for the episodes that ended in this step.)doc")
        .def("close", &PyVectorEnv::close, "close(): frees the machines and the threads; again does nothing.")
        .def_property_readonly("num_envs", [](const PyVectorEnv& v) { return v.envs.size(); },
                               "The number of environments.")
        .def_property_readonly("threads", [](const PyVectorEnv& v) { return v.pool ? v.pool->Threads() : 0; },
                               "The threads stepping them (the caller's included).")
        .def_property_readonly("action_names", [](const PyVectorEnv&) { return actionNames(); },
                               "The minimal action set's names, as Env's.")
        .def_property_readonly("observation_shape",
                               [](const PyVectorEnv& v) {
                                   // After close() the environment count is 0, and without this
                                   // call the shape would be reported with a leading 0 instead of
                                   // an error.
                                   v.live();
                                   return shapeOf(v.batchShape());
                               },
                               "The batched observation's shape, (n, ...).")
        .def_property_readonly("observation_dtype", [](const PyVectorEnv&) { return py::dtype::of<std::uint8_t>(); },
                               "numpy.uint8.");

    py::class_<PyMachine>(m, "Machine", R"doc(Machine(roms=None, view="classic", sound=False, switches=None)

The raw cabinet for tool builders: run frames with controls held, read the
picture, read and write the work RAM, take the sound, save and load states.
roms, view, sound and switches as Env's.)doc")
        .def(py::init<py::object, py::object, py::object, py::object>(), "roms"_a = py::none(), "view"_a = "classic",
             "sound"_a = false, "switches"_a = py::none())
        .def("run", &PyMachine::run, "frames"_a = 1, "controls"_a = py::tuple(),
             R"doc(run(frames=1, controls=()): runs frames emulated frames (1/60 s each) with the named
controls held (any of Machine.control_names, case ignored). A control held now
and not in the previous frame counts as pressed.)doc")
        .def("picture", &PyMachine::picture, "picture() -> uint8 [H, W, 3]: the view's picture, a copy.")
        .def_property_readonly(
            "ram",
            [](py::object self) {
                PyMachine& m = self.cast<PyMachine&>();
                const std::span<std::uint8_t> r = m.live().RAM();
                // Giving self as the base makes numpy point at the machine's memory instead of
                // copying it, and the array keeps the Machine object alive while it exists. The
                // stride is 1, one byte per element.
                return py::array_t<std::uint8_t>({static_cast<py::ssize_t>(r.size())}, {py::ssize_t{1}}, r.data(), self);
            },
            "The work RAM, uint8 [4096]: a writable view into the machine (writes change the game), valid "
            "while the machine is open.")
        .def("sound", &PyMachine::sound,
             "sound() -> float32 [k, 2]: the stereo samples rendered since the last call (sound=True), a copy; "
             "the machine keeps a quarter of a second or so: take it every few frames.")
        .def_property_readonly("sample_rate", [](PyMachine& m) { return m.live().SampleRate(); },
                               "Stereo frames per second of sound().")
        .def_property_readonly("score", [](PyMachine& m) { return m.live().Score(); },
                               "The score, as the statistics tracker read it at the last frame.")
        .def_property_readonly("lives", [](PyMachine& m) { return m.live().Lives(); }, "The game's lives byte.")
        .def_property_readonly("in_play", [](PyMachine& m) { return m.live().InPlay(); },
                               "True while a game is in progress.")
        .def_property_readonly("frame", [](PyMachine& m) { return m.live().Frames(); },
                               "Frames the machine has run (a state takes it back).")
        .def("save_state", [](PyMachine& m) {
                 Bytes s;
                 m.live().SaveState(s);
                 return py::bytes(reinterpret_cast<const char*>(s.data()), s.size());
             },
             "save_state() -> bytes: the cabinet's state file (as the program's F5 writes).")
        .def("load_state", [](PyMachine& m, py::bytes b) {
                 // The text is the cabinet's own reason for refusing; it is empty when the state
                 // was taken.
                 if (std::string why = m.live().LoadState(bytesOf(b)); !why.empty()) valueError(why);
             },
             "state"_a, "load_state(state): a state from save_state or the program; refused with ValueError, "
                        "changing nothing, when it is of another ROM set or damaged.")
        .def("close", [](PyMachine& m) { m.cab.reset(); }, "close(): frees the machine; again does nothing.")
        .def_property_readonly_static("control_names", [](py::object) {
                 py::list l;
                 // In bit order, the order controlsOf searches, and available without building a
                 // machine because the property belongs to the class.
                 for (std::size_t b = 0; b < ControlCount; b++) l.append(std::string(ControlName(b)));
                 return l;
             },
             "The controls run() holds, by name.");

    m.def("_replay", &replay, "roms"_a, "script"_a, "base"_a = py::none(), "frames"_a = py::none(),
          "_replay(roms, script, base=None, frames=None) -> dict(score, frames, picture, ram): a recording's "
          "text played as the headless runner plays it (base: the folder its state files are named from; "
          "frames: ticks to run, None: through its last line, 600 for one without lines).");
    m.def("demo_set", [] { return DemoSet(); }, "demo_set() -> str: the demo ROM set's path, empty when none.");
}
