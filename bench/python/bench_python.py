"""The Python module's speed, as python3 -m quelbar bench prints it, with
the Dask comparison: 8 episodes on a LocalCluster of 2 worker processes
against the same 8 in this process. Figures only; nothing is asserted.

    PYTHONPATH=build/python /usr/bin/python3 bench/python/bench_python.py [SECONDS]
"""
import sys

from quelbar import bench

if __name__ == "__main__":
    bench.run(float(sys.argv[1]) if len(sys.argv) > 1 else 2.0, dask=True)
