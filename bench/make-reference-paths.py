#!/usr/bin/env python3
"""Writes bench/data/reference-paths.json: 300 t-T paths through the reference sample's four
constraint boxes, as a Monte Carlo run draws them (a point in each box, every segment halved twice
with monotonic temperatures between), from a fixed seed. The forward benchmarks of the C++ engine
(bench_forward_paths.cpp) and of the Python module (bench_python.py) calculate the same paths.

Usage: bench/make-reference-paths.py
"""
import json
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
BOXES = [(0, 0, 18, 22), (20, 40, 40, 100), (60, 80, 60, 140), (100, 120, 100, 160)]  # t0, t1, T0, T1


def draw(rng):
    points = [(rng.uniform(t0, t1), rng.uniform(T0, T1)) for t0, t1, T0, T1 in BOXES]
    points[0] = (0.0, points[0][1])
    path = [points[0]]
    for (ta, Ta), (tb, Tb) in zip(points, points[1:]):
        inner = sorted(rng.uniform(ta, tb) for _ in range(3))
        temps = sorted(rng.uniform(min(Ta, Tb), max(Ta, Tb)) for _ in range(3))
        if Tb < Ta:
            temps.reverse()
        path += list(zip(inner, temps)) + [(tb, Tb)]
    return [[round(t, 6), round(T, 6)] for t, T in path]


def main():
    rng = random.Random(20261215)
    paths = [draw(rng) for _ in range(300)]
    with open(os.path.join(HERE, "data", "reference-paths.json"), "w") as f:
        json.dump(paths, f)
        f.write("\n")


if __name__ == "__main__":
    main()
