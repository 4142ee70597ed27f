"""Stepping does not grow the process: 100,000 steps, the resident size
measured after a warm-up and at the end."""
import os

import quelbar


def resident_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def test_100000_steps_do_not_grow_memory():
    env = quelbar.Env(obs="ram", frameskip=1, max_episode_frames=5000)
    env.reset(seed=0)

    def steps(n):
        for i in range(n):
            _, _, terminated, truncated, _ = env.step(i % 9)
            if terminated or truncated:
                env.reset()

    steps(10_000)
    before = resident_bytes()
    steps(100_000)
    grown = resident_bytes() - before
    # Measured: nothing at all. A leak of the smallest observation (4 KB) a
    # step would be 400 MB, of 32 bytes a step 3 MB; the allocator's slack
    # is far below that.
    assert grown < 2 * 1024 * 1024, f"grew by {grown} bytes"
