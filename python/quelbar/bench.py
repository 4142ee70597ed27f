"""The module's speed: environment steps and emulated frames per second for
"ram" and "rgb", one Env and a VectorEnv on 1 and on all cores, Python's
overhead per step, and optionally a Dask run of 8 episodes against the same
8 locally. Figures, not checks: nothing here fails on a slow machine."""
import os
import time

import numpy as np

from ._quelbar import Env, VectorEnv

FRAMESKIP = 4


def _env_rate(obs, seconds):
    env = Env(obs=obs, frameskip=FRAMESKIP, repeat_action_probability=0.25, max_episode_frames=0)
    env.reset(seed=1)
    steps, start = 0, time.perf_counter()
    end = start + seconds
    actions = [i % len(env.action_names) for i in range(256)]
    while True:
        for a in actions:
            _, _, terminated, truncated, _ = env.step(a)
            if terminated or truncated:
                env.reset()
        steps += len(actions)
        now = time.perf_counter()
        if now >= end:
            break
    env.close()
    return steps / (now - start)


def _vector_rate(n, threads, obs, seconds):
    v = VectorEnv(n, threads=threads, obs=obs, frameskip=FRAMESKIP, max_episode_frames=0)
    v.reset(seed=1)
    actions = np.arange(n, dtype=np.int64) % len(v.action_names)
    steps, start = 0, time.perf_counter()
    end = start + seconds
    while True:
        v.step(actions)
        steps += n
        now = time.perf_counter()
        if now >= end:
            break
    v.close()
    return steps / (now - start)


def _overhead(seconds):
    # The same steps timed from Python and inside one call of C++ (the
    # machine run by Machine.run without Python in between): the difference
    # per step is what Python adds.
    from ._quelbar import Machine
    env = Env(obs="ram", frameskip=FRAMESKIP, repeat_action_probability=0.0, max_episode_frames=0)
    env.reset(seed=1)
    n = 20000
    t = time.perf_counter()
    for _ in range(n):
        _, _, terminated, truncated, _ = env.step(0)
        if terminated or truncated:
            env.reset()
    per_step_python = (time.perf_counter() - t) / n
    env.close()
    m = Machine()
    t = time.perf_counter()
    m.run(n * FRAMESKIP)
    per_step_cpp = (time.perf_counter() - t) / n
    m.close()
    return per_step_python - per_step_cpp


def _dask(seconds):
    from distributed import Client, LocalCluster
    from . import dask as qd
    seeds = list(range(8))
    # Whole games with pictures: long enough for the workers to earn their
    # start-up.
    kwargs = dict(obs="rgb", max_episode_frames=0)
    t = time.perf_counter()
    local = [qd.episode(_left_fire, s, kwargs) for s in seeds]
    t_local = time.perf_counter() - t
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=":0") as cluster, \
            Client(cluster) as client:
        t = time.perf_counter()
        remote = qd.evaluate(client, _left_fire, seeds, **kwargs)
        t_remote = time.perf_counter() - t
    same = "same results" if remote == local else "DIFFERENT results"
    print(f"dask: 8 episodes on 2 worker processes {t_remote:.2f} s, locally {t_local:.2f} s ({same})")


def _left_fire(obs):
    return 4  # LEFTFIRE


def run(seconds=2.0, dask=False):
    cores = os.cpu_count() or 1
    print(f"frameskip {FRAMESKIP}, {cores} cores, {seconds:g} s per figure")
    for obs in ("ram", "rgb"):
        r = _env_rate(obs, seconds)
        print(f"Env {obs:4}: {r:10.0f} steps/s {r * FRAMESKIP:10.0f} frames/s")
    for obs in ("ram", "rgb"):
        one = _vector_rate(2 * cores, 1, obs, seconds)
        all_ = _vector_rate(2 * cores, cores, obs, seconds)
        print(f"VectorEnv({2 * cores}) {obs:4}: 1 thread {one:10.0f} steps/s, {cores} threads {all_:10.0f} steps/s "
              f"({all_ / one:.2f} times)")
    print(f"Python overhead per step: {_overhead(seconds) * 1e6:.2f} us")
    if dask:
        _dask(seconds)
