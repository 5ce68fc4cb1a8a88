#!/usr/bin/env bash
# The long recovery check of the Bayesian search: data drawn from the models on a known three-node
# path (120 lengths, 25 grains, a He age), then `kavra invert --method mcmc` with full-length
# chains; prints the share of the sensitive part of the true path (40-120 °C) inside the 95 % band,
# the largest R-hat, the smallest bulk ESS and the run time.
# Usage: bench/mcmc-recovery.sh [KAVRA_EXE] [STEPS] [THREADS]
set -euo pipefail
exe=${1:-$(dirname "$0")/../build/kavra}
steps=${2:-50000}
threads=${3:-2}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$exe" "$work" "$steps" <<'PY'
import json, math, random, subprocess, sys
exe, work, steps = sys.argv[1], sys.argv[2], int(sys.argv[3])
path = [[0, 15], [45, 70], [100, 130]]
cal = {"zeta": 350, "sigmaZeta": 8, "rhoD": 1.2e6, "nd": 4500}
he = {"kind": "He", "radius": 70, "uPpm": 15, "thPpm": 40, "age": 28, "error": 2.5}
true = {"path": path, "models": [dict(kind="AFT", lengths=[{"length": 14, "angle": 30}],
                                      ages=[{"ns": 10, "ni": 20}], **cal), he]}
open(f"{work}/true.json", "w").write(json.dumps(true))
f = json.loads(subprocess.run([exe, "forward", f"{work}/true.json"], check=True, capture_output=True).stdout)
pop = f["models"][0]["populations"][0]
cdf, age, he_age = pop["lengthCdf"], pop["ftAge"], f["models"][1]["ageUncorrected"]
rng = random.Random(2024)
lengths = []
for _ in range(120):
    v = rng.random()
    b = 0
    while b + 1 < len(cdf) and cdf[b + 1] < v:
        b += 1
    lengths.append({"length": 0.25 * (b + (v - cdf[b]) / max(cdf[b + 1] - cdf[b], 1e-12)), "angle": 40})
r = 2 * math.expm1(age / 6446.414182111201) / 1.55125e-10 / (350 * 1.2e6)
ages = []
for _ in range(25):
    n = 60 + int(rng.random() * 140)
    ns = sum(rng.random() < r / (1 + r) for _ in range(n))
    ages.append({"ns": ns, "ni": n - ns})
err = 0.05 * he_age
sample = {"path": path,
          "models": [dict(kind="AFT", lengths=lengths, ages=ages, **cal), dict(he, age=he_age + rng.gauss(0, err), error=err)],
          "constraints": [{"timeMax": 0, "timeMin": 0, "tempMin": 10, "tempMax": 20},
                          {"timeMax": 70, "timeMin": 20, "tempMin": 20, "tempMax": 140, "segmentType": 0},
                          {"timeMax": 110, "timeMin": 90, "tempMin": 100, "tempMax": 160, "segmentType": 0}],
          "inverse": {"method": "mcmc", "mcmc": {"steps": steps, "burnIn": max(steps // 2, 1000), "maxNodes": 10}}}
open(f"{work}/synthetic.json", "w").write(json.dumps(sample))
PY
start=$(date +%s.%N)
"$exe" invert "$work/synthetic.json" --seed 11 --threads "$threads" -q >"$work/out.json"
end=$(date +%s.%N)
python3 - "$work/out.json" "$start" "$end" <<'PY'
import json, sys
p = json.load(open(sys.argv[1]))["posterior"]
truth = [(0, 15), (45, 70), (100, 130)]
def at(t):
    for (t0, T0), (t1, T1) in zip(truth, truth[1:]):
        if t <= t1:
            return T0 + (t - t0) * (T1 - T0) / (t1 - t0)
    return truth[-1][1]
inside = total = 0
for i, t in enumerate(p["times"]):
    T = at(t)
    if 40 <= T <= 120:
        total += 1
        inside += p["quantiles"]["2.5"][i] <= T <= p["quantiles"]["97.5"][i]
print(f"true path inside the 95 % band at {inside} of {total} sensitive time bins")
print("R-hat:", {k: round(v, 3) for k, v in p["rhat"].items()})
print("bulk ESS:", {k: round(v) for k, v in p["ess"].items()})
print("acceptance:", {k: round(v, 3) for k, v in p["acceptance"].items() if v is not None})
print(f"{float(sys.argv[3]) - float(sys.argv[2]):.1f} s")
PY
