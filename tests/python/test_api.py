"""The module's face: shapes and dtypes, action names, bad arguments, a
broken ROM set, closing."""
import numpy as np
import pytest

import quelbar
from helpers import DEMO, demo_without

SHAPES = [
    # name, obs, view, shape
    ("rgb classic", "rgb", "classic", (256, 208, 3)),
    ("rgb landscape", "rgb", "landscape", (240, 426, 3)),
    ("gray classic", "gray", "classic", (256, 208)),
    ("gray landscape", "gray", "landscape", (240, 426)),
    ("ram", "ram", "classic", (4096,)),
]


@pytest.mark.parametrize("name,obs,view,shape", SHAPES, ids=[s[0] for s in SHAPES])
def test_observation_shapes(name, obs, view, shape):
    env = quelbar.Env(obs=obs, view=view)
    assert env.observation_shape == shape
    assert env.observation_dtype == np.uint8
    first, info = env.reset(seed=0)
    after = env.step(1)[0]
    for o in (first, after):
        assert o.shape == shape and o.dtype == np.uint8
    picture = env.render()
    assert picture.shape == (shape[0], shape[1], 3) if obs != "ram" else picture.ndim == 3
    if obs == "rgb":
        assert np.array_equal(picture, after)
    if obs == "gray":
        # The luminance of the picture, with integer weights.
        rgb = env.render().astype(np.int64)
        want = (299 * rgb[..., 0] + 587 * rgb[..., 1] + 114 * rgb[..., 2] + 500) // 1000
        assert np.array_equal(after, want.astype(np.uint8))
    assert set(info) == {"score", "lives", "frame", "episode_frame"}
    env.close()


def test_observation_is_a_copy():
    env = quelbar.Env(obs="ram", repeat_action_probability=0.0)
    obs, _ = env.reset(seed=3)
    kept = obs.copy()
    for _ in range(20):
        env.step(1)
    assert np.array_equal(obs, kept)


def test_action_names():
    env = quelbar.Env(obs="ram")
    assert env.action_names == ["NOOP", "FIRE", "LEFT", "RIGHT", "LEFTFIRE", "RIGHTFIRE", "SHIELD",
                                "LEFTSHIELD", "RIGHTSHIELD"]


def test_actions_move_the_ship():
    # LEFT and RIGHT must reach the game as its controls: the pictures part.
    pictures = {}
    for a in (0, 2, 3):
        env = quelbar.Env(obs="rgb", repeat_action_probability=0.0, noop_max=0)
        env.reset(seed=0)
        for _ in range(15):
            obs = env.step(a)[0]
        pictures[a] = obs
    assert not np.array_equal(pictures[0], pictures[2])
    assert not np.array_equal(pictures[0], pictures[3])
    assert not np.array_equal(pictures[2], pictures[3])


BAD = [
    # name, kwargs, exception, words in the message
    ("obs unknown", {"obs": "rgba"}, ValueError, "obs must be"),
    ("obs not text", {"obs": 3}, TypeError, "obs must be"),
    ("view unknown", {"view": "portrait"}, ValueError, "view must be"),
    ("frameskip zero", {"frameskip": 0}, ValueError, "frameskip"),
    ("frameskip float", {"frameskip": 2.5}, TypeError, "frameskip must be an integer"),
    ("sticky above one", {"repeat_action_probability": 1.5}, ValueError, "repeat_action_probability"),
    ("sticky negative", {"repeat_action_probability": -0.1}, ValueError, "repeat_action_probability"),
    ("sticky text", {"repeat_action_probability": "x"}, TypeError, "repeat_action_probability"),
    ("max frames negative", {"max_episode_frames": -1}, ValueError, "max_episode_frames"),
    ("noop negative", {"noop_max": -1}, ValueError, "noop_max"),
    ("switches too big", {"switches": 256}, ValueError, "switches"),
    ("roms a number", {"roms": 5}, TypeError, "roms must be"),
    ("roms empty bytes", {"roms": b""}, ValueError, "empty"),
]


@pytest.mark.parametrize("name,kwargs,exc,words", BAD, ids=[b[0] for b in BAD])
def test_bad_arguments(name, kwargs, exc, words):
    with pytest.raises(exc, match=words):
        quelbar.Env(**kwargs)


STEP_BAD = [
    ("action too big", 9, ValueError, r"range\(9\)"),
    ("action negative", -1, ValueError, r"range\(9\)"),
    ("action a float", 1.0, TypeError, "integer"),
    ("action text", "FIRE", TypeError, "integer"),
]


@pytest.mark.parametrize("name,action,exc,words", STEP_BAD, ids=[b[0] for b in STEP_BAD])
def test_bad_actions(name, action, exc, words):
    env = quelbar.Env(obs="ram")
    env.reset(seed=0)
    with pytest.raises(exc, match=words):
        env.step(action)


def test_bad_seeds_and_order():
    env = quelbar.Env(obs="ram")
    with pytest.raises(ValueError, match="reset"):
        env.step(0)
    for seed, exc in ((-1, ValueError), (2**64, ValueError), (1.5, TypeError), ("1", TypeError)):
        with pytest.raises(exc, match="seed"):
            env.reset(seed=seed)
    env.reset(seed=2**64 - 1)
    with pytest.raises(ValueError, match="load_state"):
        env.load_state(b"not a state")
    state = env.save_state()
    with pytest.raises(ValueError, match="truncated"):
        env.load_state(state[:-1])


def test_numpy_integers_are_actions():
    env = quelbar.Env(obs="ram")
    env.reset(seed=0)
    env.step(np.int64(1))
    env.step(np.uint8(2))


def test_broken_rom_set_names_the_files():
    with pytest.raises(ValueError, match="ic45"):
        quelbar.Env(roms=demo_without("ic45"))
    with pytest.raises(ValueError, match="ic45"):
        quelbar.Machine(roms=demo_without("ic45"))
    with pytest.raises(ValueError, match="no-such.zip"):
        quelbar.Env(roms="/nonexistent/no-such.zip")


def test_roms_as_path_and_bytes_play_the_same():
    with open(DEMO, "rb") as f:
        data = f.read()
    runs = []
    for roms in (None, DEMO, data):
        env = quelbar.Env(roms=roms, obs="ram")
        env.reset(seed=5)
        runs.append([env.step(i % 6)[0].tobytes() for i in range(30)])
    assert runs[0] == runs[1] == runs[2]


def test_close_twice():
    for make in (lambda: quelbar.Env(obs="ram"), lambda: quelbar.VectorEnv(2, obs="ram"),
                 lambda: quelbar.Machine()):
        e = make()
        e.close()
        e.close()
    env = quelbar.Env(obs="ram")
    env.close()
    with pytest.raises(ValueError, match="closed"):
        env.reset()


def test_vector_bad_arguments():
    with pytest.raises(ValueError, match="n must be"):
        quelbar.VectorEnv(0)
    with pytest.raises(TypeError, match="unexpected keyword"):
        quelbar.VectorEnv(2, colour=True)
    v = quelbar.VectorEnv(2, obs="ram")
    v.reset(seed=0)
    assert v.observation_shape == (2, 4096)
    with pytest.raises(ValueError, match="one action per environment"):
        v.step([0, 0, 0])
    with pytest.raises(ValueError, match=r"actions\[1\]"):
        v.step([0, 99])
    with pytest.raises(ValueError, match="2 seeds"):
        v.reset(seed=[1, 2, 3])


def test_machine_ram_is_a_writable_view():
    m = quelbar.Machine()
    m.run(10)
    ram = m.ram
    assert ram.shape == (4096,) and ram.dtype == np.uint8
    ram[0x200] = 0xA5
    assert m.ram[0x200] == 0xA5
    state = m.save_state()
    ram[0x200] = 0x00
    m.load_state(state)
    assert m.ram[0x200] == 0xA5
    with pytest.raises(ValueError, match="no control named"):
        m.run(1, ["Jump"])
    assert quelbar.Machine.control_names == ["Coin", "Start1", "Start2", "Left", "Right", "Fire", "Shield"]


def test_machine_sound_when_asked():
    m = quelbar.Machine(sound=True)
    taken = []
    for t in range(60):
        # The coin rings.
        m.run(1, ["Coin"] if 30 <= t < 33 else [])
        taken.append(m.sound())
    s = np.concatenate(taken)
    assert s.dtype == np.float32 and s.ndim == 2 and s.shape[1] == 2
    # A second of frames renders about a second of sound.
    assert abs(s.shape[0] - m.sample_rate) < m.sample_rate // 10
    assert np.abs(s).max() > 0
    assert quelbar.Machine(sound=False).sound().shape == (0, 2)


def test_docstrings():
    for obj in (quelbar.Env, quelbar.VectorEnv, quelbar.Machine):
        assert obj.__doc__
        for name in dir(obj):
            if not name.startswith("_"):
                assert getattr(obj, name).__doc__, f"{obj.__name__}.{name} has no docstring"
