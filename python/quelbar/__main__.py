"""python3 -m quelbar bench [--seconds S]: the module's speed on this machine."""
import argparse
import sys

from . import bench


def main(argv=None):
    p = argparse.ArgumentParser(prog="python3 -m quelbar")
    sub = p.add_subparsers(dest="command", required=True)
    b = sub.add_parser("bench", help="steps and frames per second, one Env and a VectorEnv, Python's overhead")
    b.add_argument("--seconds", type=float, default=2.0, help="time of each measurement (default 2)")
    b.add_argument("--dask", action="store_true", help="also 8 episodes on a LocalCluster of 2 workers against locally")
    a = p.parse_args(argv)
    if a.command == "bench":
        bench.run(a.seconds, a.dask)
    return 0


if __name__ == "__main__":
    sys.exit(main())
