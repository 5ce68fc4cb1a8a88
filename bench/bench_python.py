#!/usr/bin/env python3
"""Time per path of the Python module's forward_many on the reference paths (1 and 2 threads) and
of forward() path by path, to set beside bench_forward_paths.cpp's figures for the engine alone.

Usage: PYTHONPATH=build/python python3 bench/bench_python.py [repeats]
"""
import json
import pathlib
import sys
import time

import numpy as np

import kavra

HERE = pathlib.Path(__file__).resolve().parent


def best_of(repeats, f):
    """The best wall-clock and process CPU times (all threads) of `repeats` calls."""
    wall, cpu = [], []
    for _ in range(repeats):
        start, start_cpu = time.perf_counter(), time.process_time()
        f()
        wall.append(time.perf_counter() - start)
        cpu.append(time.process_time() - start_cpu)
    return min(wall), min(cpu)


def main():
    repeats = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    sample = kavra.load(HERE / "data" / "reference-sample.json")
    paths = [np.array(p) for p in json.loads((HERE / "data" / "reference-paths.json").read_text())]
    n = len(paths)
    for threads in (1, 2):
        wall, cpu = best_of(repeats, lambda: sample.forward_many(paths, threads=threads))
        print(f"forward_many threads={threads}: {wall / n * 1e3:.3f} ms/path wall, {cpu / n * 1e3:.3f} ms/path CPU "
              f"({n} paths, best of {repeats})")
    wall, cpu = best_of(max(1, repeats // 2), lambda: [sample.forward(p) for p in paths])
    print(f"forward path by path: {wall / n * 1e3:.3f} ms/path wall, {cpu / n * 1e3:.3f} ms/path CPU")


if __name__ == "__main__":
    main()
