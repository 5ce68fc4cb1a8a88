"""Shared pieces of the Python module's tests: the console program to compare with, the examples."""

import json
import math
import os
import pathlib
import subprocess

import numpy as np
import pytest

SOURCE = pathlib.Path(os.environ.get("KAVRA_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
EXAMPLES = SOURCE / "examples"
KAVRA_EXE = os.environ.get("KAVRA_EXE", "kavra")

# Every example sample, as the console reads them.
EXAMPLE_SAMPLES = sorted(p.name for p in EXAMPLES.iterdir() if p.suffix in (".json", ".kvr"))


def run_console(*args, check=True):
    """Runs the console program; returns (exit code, stdout, stderr)."""
    r = subprocess.run([KAVRA_EXE, *map(str, args)], capture_output=True, text=True, errors="replace", timeout=600)
    if check and r.returncode != 0:
        raise AssertionError(f"kavra {' '.join(map(str, args))} failed ({r.returncode}): {r.stderr}")
    return r.returncode, r.stdout, r.stderr


def console_json(*args):
    return json.loads(run_console(*args)[1])


def console_message(*args):
    """The console's message for a refused input, without its program-name prefix."""
    code, out, err = run_console(*args, check=False)
    assert code == 2, f"the console accepted it: {out[:200]}"
    err = err.strip()
    return err[len("kavra: "):] if err.startswith("kavra: ") else err


def assert_same(console, py, where="result"):
    """The console's JSON value and the module's value are the same, key by key and bit for bit:
    lists of numbers are numpy arrays, null is NaN."""
    if isinstance(console, dict):
        assert isinstance(py, dict), f"{where}: expected a dict, got {type(py).__name__}"
        assert list(py.keys()) == list(console.keys()), f"{where}: keys differ"
        for k in console:
            assert_same(console[k], py[k], f"{where}.{k}")
    elif isinstance(console, list):
        if isinstance(py, np.ndarray):
            expected = np.array(console)
            if expected.size == 0:
                assert py.size == 0, f"{where}: expected an empty array"
                return
            assert py.shape == expected.shape, f"{where}: shape {py.shape} != {expected.shape}"
            assert py.dtype.kind == expected.dtype.kind, f"{where}: dtype {py.dtype} != {expected.dtype}"
            assert np.array_equal(py, expected), f"{where}: values differ"
        else:
            assert isinstance(py, list), f"{where}: expected a list, got {type(py).__name__}"
            assert len(py) == len(console), f"{where}: lengths differ"
            for i, (c, p) in enumerate(zip(console, py)):
                assert_same(c, p, f"{where}[{i}]")
    elif console is None:
        assert py is None or (isinstance(py, float) and math.isnan(py)), f"{where}: {py!r} is not null"
    else:
        assert type(py) is type(console), f"{where}: {type(py).__name__} != {type(console).__name__}"
        assert py == console, f"{where}: {py!r} != {console!r}"


@pytest.fixture
def examples():
    return EXAMPLES
