"""Inverse run: the Monte Carlo search on examples/inverse-sample.json, drawn as the desktop draws
it: the constraint boxes, the envelopes of acceptable and good paths, and the best path.

    PYTHONPATH=build/python python3 examples/python/inverse_run.py --out figures
"""

import argparse
import pathlib
import sys

import matplotlib

matplotlib.use("Agg")  # files only, no window
import matplotlib.pyplot as plt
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


if __name__ == "__main__":
    main()
