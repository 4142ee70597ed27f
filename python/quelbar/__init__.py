"""The cabinet's game as a fast learning environment.

Env: one game, with the calls learning environments commonly have (reset, step, render,
close), observations as numpy arrays. VectorEnv: n games stepped in C++ on
a pool of threads. Machine: the raw cabinet for tool builders. quelbar.dask
runs episodes and recordings on a Dask cluster's workers.
"""
from ._quelbar import Env, Machine, VectorEnv, demo_set

__all__ = ["Env", "Machine", "VectorEnv", "demo_set"]
