#!/usr/bin/env python3
"""Writes bench/data/reference-sample.json: data drawn from the forward models on a known path.

AFT (annealing model 0, Dpar, two kinetic populations): 120 confined tracks drawn from each
population's modelled length distribution and 20 grains with Poisson counts for the modelled ages;
He at "Best" with redistribution (radius 60 um, U 10, Th 40 ppm), the measured age the modelled one
with a 6 % error; a passive %Ro model; four constraint boxes around the known path.

Usage: bench/make-reference-sample.py KAVRA_EXE
"""
import json
import math
import os
import random
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
KNOWN_PATH = [[0, 20], [30, 70], [70, 100], [110, 130]]
KPARS = [1.6, 2.6]  # Dpar of the two populations (um); the divider lies between
ZETA, SIGMA_ZETA, RHO_D, N_D = 350.0, 8.0, 1.2e6, 4500
LAMBDA_D = 1.55125e-10

CONSTRAINTS = [
    {"timeMax": 0, "timeMin": 0, "tempMin": 18, "tempMax": 22},
    {"timeMax": 40, "timeMin": 20, "tempMin": 40, "tempMax": 100, "halvings": 2, "randomizer": 0},
    {"timeMax": 80, "timeMin": 60, "tempMin": 60, "tempMax": 140, "halvings": 2, "randomizer": 1},
    {"timeMax": 120, "timeMin": 100, "tempMin": 100, "tempMax": 160, "halvings": 2, "randomizer": 2},
]


def he_model(age=None, error=None):
    m = {"kind": "He", "radius": 60, "uPpm": 10, "thPpm": 40, "precision": 2, "alphaMode": 2}
    if age is not None:
        m["age"] = age
        m["error"] = error
    return m


def forward(exe, sample):
    with tempfile.NamedTemporaryFile("w", suffix=".json", dir=HERE, delete=False) as f:
        json.dump(sample, f)
        name = f.name
    try:
        out = subprocess.run([exe, "forward", name], check=True, capture_output=True, text=True).stdout
    finally:
        os.unlink(name)
    return json.loads(out)


def poisson(rng, mean):
    # Knuth's method is fine for the small means of single grains.
    limit, k, p = math.exp(-mean), 0, 1.0
    while True:
        p *= rng.random()
        if p <= limit:
            return k
        k += 1


def draw_length(rng, cdf):
    u = rng.random() * cdf[-1]
    for j, c in enumerate(cdf):
        if c >= u:
            lo = cdf[j - 1] if j > 0 else 0.0
            frac = (u - lo) / (c - lo) if c > lo else 0.0
            return round((j - 1 + frac) * 0.25, 2) if j > 0 else 0.25
    return 20.0


def main():
    exe = sys.argv[1]
    rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 4)
    aft = {"kind": "AFT", "annealingModel": 0, "kparKind": 0, "caxisProjection": False, "dividers": [2.1],
           "populations": [{"kpar": KPARS[0], "modelled": True}, {"kpar": KPARS[1], "modelled": True}]}
    model = forward(exe, {"path": KNOWN_PATH, "models": [aft, he_model(), {"kind": "Ro"}]})
    pops = model["models"][0]["populations"]
    he_age = model["models"][1]["ageUncorrected"]
    ro = model["models"][2]["ro"]

    lengths = []
    for i in range(120):
        p = i % 2
        lengths.append({"length": draw_length(rng, pops[p]["lengthCdf"]),
                        "angle": round(rng.uniform(10.0, 90.0), 1),
                        "kpar": round(KPARS[p] + rng.uniform(-0.1, 0.1), 2)})
    ages = []
    for i in range(20):
        p = i % 2
        t = pops[p]["ftAge"] * 1e6
        ratio = (math.exp(LAMBDA_D * t) - 1.0) / (LAMBDA_D * ZETA * 0.5 * RHO_D)
        ni_mean = rng.uniform(60.0, 160.0)
        ns, ni = poisson(rng, ratio * ni_mean), poisson(rng, ni_mean)
        ages.append({"ns": ns, "ni": max(ni, 1), "kpar": round(KPARS[p] + rng.uniform(-0.1, 0.1), 2)})

    aft.update({"zeta": ZETA, "sigmaZeta": SIGMA_ZETA, "rhoD": RHO_D, "nd": N_D, "lengths": lengths, "ages": ages})
    del aft["populations"]
    aft["populations"] = [{"kpar": KPARS[0], "modelled": True}, {"kpar": KPARS[1], "modelled": True}]
    he_err = round(0.06 * he_age, 3)
    sample = {
        "path": KNOWN_PATH,
        "models": [aft, he_model(round(he_age, 3), he_err), {"kind": "Ro", "passive": True,
                                                           "ro": round(ro, 3), "error": 0.05}],
        "constraints": CONSTRAINTS,
        "inverse": {"subsegmentSpacing": 0, "endingCondition": 0, "numPaths": 500},
    }
    with open(os.path.join(HERE, "data", "reference-sample.json"), "w") as f:
        json.dump(sample, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
