"""Forward sweep: the apatite example sample cooled from 140 degC at a range of constant rates.

For every rate the predicted fission-track age and mean track length of both kinetic populations
and the sample's score, computed on all cores at once with forward_many, then plotted.

    PYTHONPATH=build/python python3 examples/python/forward_sweep.py --out figures
"""

import argparse
import pathlib

import matplotlib

matplotlib.use("Agg")  # files only, no window
import matplotlib.pyplot as plt
import numpy as np

import kavra

HERE = pathlib.Path(__file__).resolve().parent
SAMPLE = HERE.parent / "apatite-sample.json"


def cooling_path(rate, start=140.0, surface=12.0):
    """Constant cooling at `rate` degC/Ma from `start` degC to the surface temperature today."""
    duration = (start - surface) / rate
    return np.array([[0.0, surface], [duration, start]])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=".", help="folder for the figure")
    parser.add_argument("--quick", action="store_true", help="fewer rates (for the tests)")
    args = parser.parse_args()

    sample = kavra.load(SAMPLE)
    rates = np.geomspace(0.5, 20.0, 12 if args.quick else 60)
    results = sample.forward_many([cooling_path(r) for r in rates])

    aft = results["models"][0]
    fig, (ax_age, ax_len, ax_score) = plt.subplots(3, 1, sharex=True, figsize=(6, 8))
    for pop in aft["populations"]:
        label = f"population {int(pop['index'][0]) + 1}"
        ax_age.plot(rates, pop["ftAge"], marker=".", label=label)
        ax_len.plot(rates, pop["meanLength"], marker=".", label=label)
        if "measured" in pop:
            ax_age.axhline(pop["measured"]["pooledAge"][0], ls=":", color=ax_age.lines[-1].get_color())
            ax_len.axhline(pop["measured"]["meanLength"][0], ls=":", color=ax_len.lines[-1].get_color())
    ax_score.plot(rates, results["score"], marker=".", color="k")
    ax_age.set_ylabel("AFT age (Ma)")
    ax_len.set_ylabel("mean track length (µm)")
    ax_score.set_ylabel("score (lowest GOF)")
    ax_score.set_xlabel("cooling rate (°C/Ma)")
    ax_score.set_xscale("log")
    ax_age.legend()
    ax_age.set_title(f"{SAMPLE.name}: constant cooling from 140 °C\n(dotted lines: measured)", fontsize=10)
    fig.tight_layout()
    out = pathlib.Path(args.out) / "forward_sweep.png"
    fig.savefig(out, dpi=120)
    best = rates[int(np.argmax(results["score"]))]
    print(f"best constant cooling rate {best:.2f} °C/Ma (score {results['score'].max():.3f}); figure {out}")


if __name__ == "__main__":
    main()
