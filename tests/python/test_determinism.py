"""The same seed and actions give the same episode, in this process and
another; states and pickles continue exactly; VectorEnv is n Envs."""
import hashlib
import pickle
import subprocess
import sys

import numpy as np

import quelbar

ACTIONS = [(i * 7) % 9 for i in range(600)]


def trajectory(env, steps, start=0):
    out = []
    for i in range(start, start + steps):
        obs, reward, terminated, truncated, info = env.step(ACTIONS[i % len(ACTIONS)])
        out.append((hashlib.sha256(obs.tobytes()).hexdigest(), reward, terminated, truncated,
                    tuple(sorted(info.items()))))
        if terminated or truncated:
            obs, info = env.reset()
            out.append(("reset", hashlib.sha256(obs.tobytes()).hexdigest(), tuple(sorted(info.items()))))
    return out


def test_same_seed_same_trajectory():
    runs = []
    for _ in range(2):
        env = quelbar.Env(obs="rgb", max_episode_frames=600)
        obs, info = env.reset(seed=1234)
        runs.append([obs.tobytes(), info] + trajectory(env, 400))
    assert runs[0] == runs[1]
    # And the seed matters: sticky draws and idle frames come from it.
    env = quelbar.Env(obs="rgb", max_episode_frames=600)
    env.reset(seed=1235)
    assert trajectory(env, 100) != runs[0][2:102]


def test_seed_draws_the_idle_frames():
    starts = set()
    for seed in range(12):
        env = quelbar.Env(obs="ram", noop_max=30)
        _, info = env.reset(seed=seed)
        assert 0 <= info["episode_frame"] <= 30
        starts.add(info["episode_frame"])
    assert len(starts) > 3


def test_state_load_continues_identically():
    env = quelbar.Env(obs="gray", max_episode_frames=0)
    env.reset(seed=7)
    trajectory(env, 50)
    state = env.save_state()
    first = trajectory(env, 500, 50)
    env.load_state(state)
    second = trajectory(env, 500, 50)
    assert first == second


def test_pickle_mid_episode_continues_identically():
    env = quelbar.Env(obs="rgb", max_episode_frames=0)
    env.reset(seed=99)
    trajectory(env, 40)
    copy = pickle.loads(pickle.dumps(env))
    assert trajectory(copy, 200, 40) == trajectory(env, 200, 40)


def test_another_process_gives_the_same_trajectory():
    code = (
        "import hashlib, quelbar\n"
        "env = quelbar.Env(obs='rgb')\n"
        "env.reset(seed=42)\n"
        "h = hashlib.sha256()\n"
        "for i in range(200):\n"
        "    o, r, te, tr, info = env.step((i * 7) % 9)\n"
        "    h.update(o.tobytes()); h.update(repr((r, te, tr, sorted(info.items()))).encode())\n"
        "print(h.hexdigest())\n")
    there = subprocess.run([sys.executable, "-c", code], check=True, capture_output=True, text=True).stdout.strip()
    env = quelbar.Env(obs="rgb")
    env.reset(seed=42)
    h = hashlib.sha256()
    for i in range(200):
        o, r, te, tr, info = env.step((i * 7) % 9)
        h.update(o.tobytes())
        h.update(repr((r, te, tr, sorted(info.items()))).encode())
    assert h.hexdigest() == there


def test_vector_env_is_four_envs_across_autoresets():
    seeds = [3, 1, 4, 1]
    kwargs = dict(obs="ram", max_episode_frames=160, frameskip=4)
    v = quelbar.VectorEnv(4, threads=2, **kwargs)
    singles = [quelbar.Env(**kwargs) for _ in seeds]
    vobs, vinfo = v.reset(seed=seeds)
    for i, (e, s) in enumerate(zip(singles, seeds)):
        obs, info = e.reset(seed=s)
        assert np.array_equal(vobs[i], obs)
    ended = 0
    for step in range(120):
        actions = np.array([(step + i) % 9 for i in range(4)])
        vobs, vrew, vterm, vtrunc, vinfo = v.step(actions)
        for i, e in enumerate(singles):
            obs, reward, terminated, truncated, info = e.step(int(actions[i]))
            assert (vrew[i], vterm[i], vtrunc[i]) == (reward, terminated, truncated)
            if terminated or truncated:
                ended += 1
                assert vinfo["_final_obs"][i]
                assert np.array_equal(vinfo["final_obs"][i], obs)
                assert vinfo["final_info"]["score"][i] == info["score"]
                obs, info = e.reset()
            else:
                assert not vinfo["_final_obs"][i]
            assert np.array_equal(vobs[i], obs)
            assert vinfo["episode_frame"][i] == info["episode_frame"]
            assert vinfo["score"][i] == info["score"]
    assert ended >= 8


def test_vector_env_seed_s_is_env_seed_s_plus_i():
    v = quelbar.VectorEnv(3, obs="ram")
    vobs, _ = v.reset(seed=10)
    for i in range(3):
        e = quelbar.Env(obs="ram")
        obs, _ = e.reset(seed=10 + i)
        assert np.array_equal(vobs[i], obs)


def test_sticky_actions_repeat_the_previous_frames_action():
    # Always sticky: the first frame's action (NOOP, from reset) is held
    # whatever the agent asks; never sticky: the agent's action runs.
    def run(p, actions):
        env = quelbar.Env(obs="ram", repeat_action_probability=p, noop_max=0)
        env.reset(seed=0)
        return [env.step(a)[0].tobytes() for a in actions]
    right, noop, zigzag = [3] * 30, [0] * 30, [2, 3] * 15
    assert run(1.0, right) == run(1.0, noop) == run(0.0, noop)
    assert run(0.0, right) != run(0.0, noop)
    # An action held step after step repeats itself when sticky (seed 0
    # draws no repeat for the first frame, which follows reset's NOOP).
    assert run(0.25, right) == run(0.0, right)
    # Sometimes sticky: some frames of a zigzag run the other direction.
    assert run(0.25, zigzag) not in (run(0.0, zigzag), run(1.0, zigzag))
