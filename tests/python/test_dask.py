"""Episodes and recordings on a Dask cluster of 2 worker processes give
exactly the local results, also when a worker dies mid-run."""
import os
import signal
import threading
import time

import pytest
from distributed import Client, LocalCluster

import quelbar
import quelbar.dask as qd
from helpers import GOLDEN, bcd_score, fire_left_right, runner

SEEDS = list(range(8))
KWARGS = dict(obs="ram", max_episode_frames=2000)


@pytest.fixture(scope="module")
def client():
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=":0") as cluster, \
            Client(cluster) as c:
        yield c


def test_evaluate_gives_the_local_results(client):
    local = [qd.episode(fire_left_right, s, KWARGS) for s in SEEDS]
    assert [r["seed"] for r in local] == SEEDS
    assert len({(r["return"], r["length"]) for r in local}) > 1
    assert qd.evaluate(client, fire_left_right, SEEDS, **KWARGS) == local


def test_replay_gives_the_runners_figures(client, tmp_path):
    names = ["attract.script", "game.script", "switches.script"]
    paths = [os.path.join(GOLDEN, n) for n in names]
    got = qd.replay(client, paths)
    for path, r in zip(paths, got):
        # The runner: its ticks, and the score in the RAM it leaves.
        ram_path = str(tmp_path / "ram.bin")
        out = runner("--input", path, "--no-sound", "--dump-ram", ram_path)
        with open(ram_path, "rb") as f:
            ram = f.read()
        assert out.startswith(f"ticks {r['frames']},")
        assert r["score"] == bcd_score(ram)
        assert r == qd.replay_one(path)
    assert len({r["picture_sha256"] for r in got}) == 3


def test_a_killed_worker_changes_no_result(client):
    kwargs = dict(obs="rgb", max_episode_frames=6000)
    seeds = list(range(4))
    local = [qd.episode(fire_left_right, s, kwargs) for s in seeds]
    result = {}
    thread = threading.Thread(target=lambda: result.setdefault(
        "got", qd.evaluate(client, fire_left_right, seeds, **kwargs)))
    thread.start()
    # Kill a worker while it runs an episode: the nanny starts another and
    # the scheduler runs its task again.
    deadline = time.time() + 60
    victim = None
    while victim is None and time.time() < deadline:
        busy = client.processing()
        victim = next((w for w, tasks in busy.items() if tasks), None)
        time.sleep(0.05)
    assert victim is not None
    os.kill(client.run(os.getpid)[victim], signal.SIGKILL)
    thread.join(180)
    assert result["got"] == local
