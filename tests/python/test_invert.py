"""invert gives exactly what `kavra invert` prints; progress and Ctrl-C."""

import json
import os
import signal
import threading
import time

import numpy as np
import pytest

import kavra
from conftest import EXAMPLE_SAMPLES, EXAMPLES, assert_same, console_json, run_console


@pytest.mark.parametrize("name", EXAMPLE_SAMPLES)
def test_invert_equals_the_console(name):
    paths = 2000 if name == "inverse-sample.json" else 40
    args = ("invert", EXAMPLES / name, "--seed", 7, "--paths", paths, "--ending", "tried", "--quiet")
    code, out, err = run_console(*args, check=False)
    sample = kavra.load(EXAMPLES / name)
    if code == 2 and not out:
        # A sample the console cannot run is refused with its message.
        with pytest.raises(ValueError) as e:
            sample.invert(seed=7, paths=paths, ending="tried")
        assert str(e.value) == err.strip().removeprefix("kavra: ")
        return
    assert code == 0, err
    assert_same(json.loads(out), sample.invert(seed=7, paths=paths, ending="tried"))


def test_invert_is_the_same_for_two_threads_and_keeps_the_results(tmp_path):
    console = console_json(
        "invert", EXAMPLES / "inverse-sample.json", "--seed", 3, "--paths", 300, "--threads", 2, "--quiet",
        "-o", tmp_path / "console.kvr")
    sample = kavra.load(EXAMPLES / "inverse-sample.json")
    assert_same(console, sample.invert(seed=3, paths=300, threads=2))
    # The sample keeps the run, as `-o` writes it.
    sample.save(tmp_path / "module.kvr")
    assert (tmp_path / "module.kvr").read_bytes() == (tmp_path / "console.kvr").read_bytes()


def test_invert_settings_and_their_errors():
    sample = kavra.load(EXAMPLES / "inverse-sample.json")
    r = sample.invert(seed=5, numPaths=25, endingCondition=0)
    assert r["pathsTried"] == 25 and r["numPaths"] == 25
    cases = [
        (dict(threads=0), "--threads: expected 1 to 64 workers, not 0"),
        (dict(paths=0), "--paths: the number of paths must be positive"),
        (dict(seed=2**40), "--seed: expected a 32-bit integer"),
        (dict(max_tried=-1), "--max-tried"),
        (dict(ending="never"), "ending: expected tried, good or acceptable"),
        (dict(method="bayes"), "method"),
        (dict(bogus=1), 'inverse: unknown key "bogus"'),
        (dict(subsegmentSpacing=7), 'inverse key "subsegmentSpacing": unknown spacing 7'),
    ]
    for kwargs, message in cases:
        with pytest.raises(ValueError, match=message):
            sample.invert(**kwargs)


def test_a_run_that_cannot_end_warns_and_ends_as_terminated():
    sample = kavra.load(EXAMPLES / "inverse-sample.json")
    with pytest.warns(RuntimeWarning, match="the ending condition was not reached in 30 paths"):
        r = sample.invert(seed=1, paths=1000, ending="good", max_tried=30)
    assert r["status"] == 2 and r["pathsTried"] == 30


def test_progress_is_called_with_the_counts():
    calls = []
    sample = kavra.load(EXAMPLES / "inverse-sample.json")
    r = sample.invert(seed=7, paths=3000, progress=calls.append)
    assert calls, "progress was never called"
    assert set(calls[0]) == {"pathsTried", "acceptable", "good", "progress", "remainingTime"}
    tried = [c["pathsTried"] for c in calls]
    assert tried == sorted(tried)
    assert calls[-1]["pathsTried"] == r["pathsTried"] == 3000
    assert calls[-1]["good"] == r["good"] and calls[-1]["acceptable"] == r["acceptable"]


def test_an_error_in_the_progress_callback_ends_the_run_and_is_raised():
    def stop(counts):
        raise RuntimeError("enough")

    sample = kavra.load(EXAMPLES / "inverse-sample.json")
    with pytest.raises(RuntimeError, match="enough"):
        sample.invert(seed=7, paths=10**6, progress=stop)
    assert sample.to_dict()["results"]["status"] == 2


def test_ctrl_c_ends_a_long_run_within_a_second_and_leaves_python_usable():
    sample = kavra.load(EXAMPLES / "inverse-sample.json")
    sent = []

    def interrupt():
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(1.0, interrupt)
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            sample.invert(seed=7, paths=10**7, threads=2)
        ended = time.monotonic()
    finally:
        timer.cancel()
    assert sent and ended - sent[0] < 1.0
    # Terminated as the Terminate button ends a run: the paths so far are kept.
    results = sample.to_dict()["results"]
    assert results["status"] == 2 and 0 < results["pathsTried"] < 10**7
    # The interpreter and the sample go on.
    assert 0.0 <= sample.forward()["score"] <= 1.0
    assert sample.invert(seed=7, paths=20)["pathsTried"] == 20


def test_mcmc_equals_the_console_for_one_and_two_threads():
    args = ("--method", "mcmc", "--chains", 2, "--burnin", 200, "--steps", 600, "--seed", 7, "--quiet")
    console = console_json("invert", EXAMPLES / "inverse-sample.json", *args)
    for threads in (1, 2):
        sample = kavra.load(EXAMPLES / "inverse-sample.json")
        calls = []
        with pytest.warns(RuntimeWarning, match="R-hat"):
            r = sample.invert(seed=7, threads=threads, method="mcmc", progress=calls.append,
                              mcmc={"chains": 2, "burnIn": 200, "steps": 600})
        assert_same(console, r)
        assert isinstance(r["posterior"]["density"], np.ndarray)
        assert calls and calls[-1]["progress"] == 1.0 and "rhat" in calls[-1]
    with pytest.raises(ValueError, match="belong to the Monte Carlo search"):
        sample.invert(method="mcmc", paths=10)
