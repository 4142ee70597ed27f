"""What the environment reports is what the game did: rewards add up to the
score, the game's end is the episode's, and the machine under it is the
one the runner plays."""
import os
import tempfile

import numpy as np

import quelbar
from helpers import GOLDEN, bcd_score, runner, script_controls

GAME_FLAG = 0x3A2  # exactly 1 while a game is in progress


def play_to_game_over(env, seed):
    obs, info = env.reset(seed=seed)
    rewards, flags, steps = [], [], 0
    while True:
        obs, reward, terminated, truncated, info = env.step(steps % 6)
        rewards.append(reward)
        flags.append((terminated, obs))
        steps += 1
        assert not truncated
        # A game with these actions ends within a few minutes of play.
        assert steps < 50_000, "no game over"
        if terminated:
            return rewards, flags, info


def test_rewards_add_up_to_the_final_score():
    env = quelbar.Env(obs="ram", max_episode_frames=0)
    rewards, _, info = play_to_game_over(env, seed=11)
    assert info["score"] > 0
    assert sum(rewards) == info["score"]
    assert all(r >= 0 for r in rewards)


def test_terminated_comes_exactly_at_game_over():
    # One frame a step: every step before the last sees the game in play,
    # the last is the first frame it is not.
    env = quelbar.Env(obs="ram", frameskip=1, repeat_action_probability=0.0, max_episode_frames=0)
    _, flags, info = play_to_game_over(env, seed=2)
    *before, (last_terminated, last_obs) = flags
    assert all(obs[GAME_FLAG] == 1 and not t for t, obs in before)
    assert last_terminated and last_obs[GAME_FLAG] != 1
    assert info["lives"] == last_obs[0x390]


def test_truncated_at_max_episode_frames():
    env = quelbar.Env(obs="ram", max_episode_frames=100, frameskip=4, noop_max=0)
    env.reset(seed=0)
    ends = []
    for i in range(25):
        _, _, terminated, truncated, info = env.step(0)
        ends.append(truncated)
    assert ends == [False] * 24 + [True]
    assert info["episode_frame"] == 100


def test_golden_game_through_machine_gives_the_runners_ram():
    script = os.path.join(GOLDEN, "game.script")
    ticks = 1500
    m = quelbar.Machine(view="landscape")
    for held in script_controls(script, ticks):
        m.run(1, held)
    with tempfile.TemporaryDirectory() as tmp:
        dump = os.path.join(tmp, "ram.bin")
        runner("--input", script, "--frames", str(ticks), "--no-sound", "--dump-ram", dump)
        with open(dump, "rb") as f:
            want = np.frombuffer(f.read()[:4096], dtype=np.uint8)
    assert m.frame == ticks
    assert np.array_equal(m.ram, want)
    assert m.score == bcd_score(want)
