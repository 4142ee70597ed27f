"""Episodes and recordings on a Dask cluster.

The scheduling, the data movement and the retries are Dask's: each seed or
recording is one task, and a task whose worker dies is run again by Dask,
from the start, with the same result (everything here is deterministic).
Works with distributed.LocalCluster and with any scheduler's address
(distributed.Client("tcp://host:8786")).
"""
import hashlib
import os

from ._quelbar import Env, _replay, demo_set

__all__ = ["evaluate", "replay", "episode", "replay_one"]


def episode(policy, seed, env_kwargs):
    """One episode of Env(**env_kwargs) reset with seed, policy(obs) -> action
    each step, to game over or truncation. Returns {"seed", "return",
    "length" (steps), "score"}. Runs anywhere: locally or as a Dask task."""
    env = Env(**env_kwargs)
    try:
        obs, info = env.reset(seed=seed)
        total, length = 0.0, 0
        while True:
            obs, reward, terminated, truncated, info = env.step(policy(obs))
            total += reward
            length += 1
            if terminated or truncated:
                break
        return {"seed": seed, "return": total, "length": length, "score": info["score"]}
    finally:
        env.close()


def evaluate(client, policy, seeds, **env_kwargs):
    """One episode per seed on the cluster's workers.

    client: a distributed.Client. policy: a picklable callable from an
    observation (numpy array) to an action (int). seeds: integers.
    env_kwargs: as Env's; a roms path is read here and sent as bytes, so
    that workers on other machines need no copy of it.
    Returns a list of {"seed", "return", "length", "score"}, one per seed,
    in the order given.
    """
    seeds = list(seeds)
    kwargs = _portable(env_kwargs)
    futures = client.map(episode, [policy] * len(seeds), seeds, [kwargs] * len(seeds), pure=False)
    return client.gather(futures)


def replay_one(recording, roms=None, frames=None):
    """A recording (its path, or its text as str or bytes) played as the
    headless runner plays it. Returns {"score", "frames", "picture_sha256"}:
    the tracker's score and the ticks run after its last tick, and the
    SHA-256 of the picture then (rows of R, G, B bytes). frames: the ticks
    to run, as the runner's --frames; None: through the recording's last
    line (600 for one without lines), as the runner does."""
    base = None
    if isinstance(recording, (bytes, bytearray)):
        text = bytes(recording).decode("utf-8")
    elif isinstance(recording, str) and "\n" in recording:
        text = recording
    elif isinstance(recording, (str, os.PathLike)):
        with open(recording, "r", encoding="utf-8") as f:
            text = f.read()
        base = os.path.dirname(os.fspath(recording))
    else:
        raise TypeError("a recording is a path, or its text as str or bytes")
    r = _replay(roms, text, base, frames)
    return {"score": r["score"], "frames": r["frames"],
            "picture_sha256": hashlib.sha256(r["picture"].tobytes()).hexdigest()}


def replay(client, recordings, roms=None, frames=None):
    """Each recording (paths, or texts as str or bytes) replayed on a worker,
    as replay_one does. Paths are read here and sent as text (a recording
    that loads state files from its folder needs that folder on the
    workers' machines). Returns a list of {"score", "frames",
    "picture_sha256"}, in the order given."""
    texts = []
    for r in recordings:
        if isinstance(r, (str, os.PathLike)) and not (isinstance(r, str) and "\n" in r):
            with open(r, "rb") as f:
                texts.append(f.read())
        elif isinstance(r, (str, bytes, bytearray)):
            texts.append(r if isinstance(r, str) else bytes(r))
        else:
            raise TypeError("a recording is a path, or its text as str or bytes")
    roms = _portable({"roms": roms})["roms"]
    futures = client.map(replay_one, texts, [roms] * len(texts), [frames] * len(texts), pure=False)
    return client.gather(futures)


def _portable(kwargs):
    """kwargs with a roms path replaced by the archive's bytes."""
    out = dict(kwargs)
    roms = out.get("roms")
    if roms is None:
        # The workers may be on machines without the demo set.
        roms = demo_set() or None
    if isinstance(roms, (str, os.PathLike)):
        with open(roms, "rb") as f:
            out["roms"] = f.read()
    return out
