"""Inverse runs on examples/inverse-sample.json, drawn as the desktop draws them: the Monte Carlo
search (the constraint boxes, the envelopes of acceptable and good paths, the best path) and the
Bayesian search (the posterior density, its 95 % band, median and most probable path).

    PYTHONPATH=build/python python3 examples/python/inverse_run.py --out figures
"""

import argparse
import pathlib
import sys

import matplotlib

matplotlib.use("Agg")  # files only, no window
import matplotlib.pyplot as plt
import numpy as np
from matplotlib.patches import Rectangle

import kavra

HERE = pathlib.Path(__file__).resolve().parent
SAMPLE = HERE.parent / "inverse-sample.json"


def show_progress(counts):
    sys.stderr.write(
        f"\rpaths tried {counts['pathsTried']}, acceptable {counts['acceptable']}, good {counts['good']}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=".", help="folder for the figure")
    parser.add_argument("--quick", action="store_true", help="fewer paths (for the tests)")
    parser.add_argument("--threads", type=int, default=2)
    args = parser.parse_args()

    sample = kavra.load(SAMPLE)
    run = sample.invert(seed=7, paths=400 if args.quick else 2000, threads=args.threads, progress=show_progress)
    sys.stderr.write("\n")

    fig, ax = plt.subplots(figsize=(7, 5))
    for box in sample.to_dict()["constraints"][1:]:
        ax.add_patch(Rectangle((box["timeMin"], box["tempMin"]), box["timeMax"] - box["timeMin"],
                               box["tempMax"] - box["tempMin"], fill=False, ec="0.3", lw=1.2))
    for name, colour in (("acceptable", "#7fbf7f"), ("good", "#e080c0")):
        env = run["envelopes"][name]  # [time, high, low]
        if len(env):
            ax.fill_between(env[:, 0], env[:, 2], env[:, 1], color=colour, alpha=0.7,
                            label=f"{name} ({run[name]} paths)")
    best = run["bestPath"]
    if len(best):
        ax.plot(best[:, 0], best[:, 1], color="k", lw=2, label=f"best path (score {run['bestScore']:.3f})")
    ax.set_xlim(ax.get_xlim()[::-1])  # time runs towards the present
    ax.set_ylim(ax.get_ylim()[::-1])  # hotter down, as in the desktop program
    ax.set_xlabel("time (Ma)")
    ax.set_ylabel("temperature (°C)")
    ax.set_title(f"{SAMPLE.name}: {run['pathsTried']} paths tried")
    ax.legend(loc="lower left")
    fig.tight_layout()
    out = pathlib.Path(args.out) / "inverse_run.png"
    fig.savefig(out, dpi=120)
    print(f"{run['good']} good, {run['acceptable']} acceptable of {run['pathsTried']}; figure {out}")

    # The Bayesian search on the same boxes: how probable each history is.
    steps = 2000 if args.quick else 50000
    mcmc = kavra.load(SAMPLE).invert(seed=7, threads=args.threads, method="mcmc",
                                     mcmc={"chains": 4, "burnIn": steps // 2, "steps": steps})
    post = mcmc["posterior"]
    fig, ax = plt.subplots(figsize=(7, 5))
    times, temps = post["times"], post["temperatures"]
    density = np.ma.masked_equal(post["density"].T, 0)  # temperature rows, time columns
    mesh = ax.pcolormesh(times, temps, density, cmap="YlOrRd", shading="nearest")
    fig.colorbar(mesh, ax=ax, label="recorded paths")
    q = post["quantiles"]
    ax.plot(times, q["2.5"], "k--", lw=1, label="95 % credible band")
    ax.plot(times, q["97.5"], "k--", lw=1)
    ax.plot(times, q["50"], "k-", lw=1.5, label="median")
    ax.plot(post["mapPath"][:, 0], post["mapPath"][:, 1], color="tab:blue", lw=2, label="most probable path")
    ax.set_xlim(times.max(), 0)
    ax.set_ylim(temps.max(), temps.min())
    ax.set_xlabel("time (Ma)")
    ax.set_ylabel("temperature (°C)")
    worst = max(post["rhat"].values())
    ax.set_title(f"{SAMPLE.name}: posterior of {post['recorded']} paths (largest R-hat {worst:.3f})")
    ax.legend(loc="lower left")
    fig.tight_layout()
    out = pathlib.Path(args.out) / "posterior.png"
    fig.savefig(out, dpi=120)
    print(f"posterior of {post['recorded']} recorded paths; figure {out}")


if __name__ == "__main__":
    main()
