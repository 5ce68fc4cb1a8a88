"""The scripts of examples/python run, so that they never rot."""

import os
import subprocess
import sys

import pytest

from conftest import SOURCE

SCRIPTS = sorted((SOURCE / "examples" / "python").glob("*.py"))


@pytest.mark.parametrize("script", SCRIPTS, ids=[s.name for s in SCRIPTS])
def test_example_runs_and_draws(script, tmp_path):
    env = dict(os.environ, MPLBACKEND="Agg")
    r = subprocess.run([sys.executable, str(script), "--out", str(tmp_path), "--quick"], capture_output=True,
                       text=True, env=env, timeout=600, cwd=tmp_path)
    assert r.returncode == 0, r.stderr
    pngs = list(tmp_path.glob("*.png"))
    assert pngs, "no figure written"
    assert all(p.stat().st_size > 10_000 for p in pngs)
