"""forward and forward_many give exactly what `kavra forward` prints."""

import json

import numpy as np
import pytest

import kavra
from conftest import EXAMPLE_SAMPLES, EXAMPLES, assert_same, console_json


@pytest.mark.parametrize("name", EXAMPLE_SAMPLES)
def test_forward_equals_the_console(name):
    sample = kavra.load(EXAMPLES / name)
    assert_same(console_json("forward", EXAMPLES / name), sample.forward())
    # Again: a second calculation on the same sample gives the same.
    assert_same(console_json("forward", EXAMPLES / name), sample.forward())


def test_forward_on_a_given_path_equals_the_console_on_that_path(tmp_path):
    path = [[0, 15], [30, 60], [80, 110], [125, 160]]
    sample = kavra.load(EXAMPLES / "he-ro-sample.json")
    before = sample.path.copy()
    result = sample.forward(np.array(path, dtype=float))
    # The sample's own path stays.
    np.testing.assert_array_equal(sample.path, before)
    d = json.loads((EXAMPLES / "he-ro-sample.json").read_text())
    d["path"] = path
    other = kavra.Sample.from_dict(d, base_dir=EXAMPLES)
    assert_same(_plain(other.forward()), result)
    (tmp_path / "s.json").write_text(json.dumps(d))
    assert_same(console_json("forward", tmp_path / "s.json"), result)


def test_setting_the_path_changes_what_forward_calculates():
    sample = kavra.load(EXAMPLES / "apatite-sample.json")
    new = np.array([[0.0, 10.0], [50.0, 90.0], [100.0, 130.0]])
    sample.path = new
    np.testing.assert_array_equal(sample.path, new)
    assert sample.path.shape == (3, 2) and sample.path.dtype == np.float64
    assert_same(_plain(sample.forward(new)), sample.forward())
    for bad, message in [
        ([[5, 10], [10, 20]], "must start at time 0"),
        ([[0, 10], [10, 20], [5, 30]], "times must not decrease"),
        ([[0, -300]], "below absolute zero"),
        ([[0, 10, 3]], "N x 2"),
        ([[0, float("nan")]], "finite"),
        ([], "N x 2"),
    ]:
        with pytest.raises(ValueError, match=message):
            sample.path = bad
    np.testing.assert_array_equal(sample.path, new)


def _plain(value):
    """A result as JSON would carry it (arrays as lists), for comparing two module results."""
    if isinstance(value, dict):
        return {k: _plain(v) for k, v in value.items()}
    if isinstance(value, np.ndarray):
        return value.tolist()
    if isinstance(value, list):
        return [_plain(v) for v in value]
    return value


def _paths():
    """Histories of several shapes and point counts, cooling at different rates."""
    out = []
    for k, end in enumerate((60.0, 90.0, 120.0, 150.0, 200.0)):
        out.append(np.array([[0, 10 + k], [end * 0.3, 40 + 5 * k], [end * 0.7, 80 + 3 * k], [end, 110 + 10 * k]]))
    out.append(np.array([[0, 20], [100, 120]]))
    out.append(np.array([[0, 15], [10, 15], [10, 60], [140, 170]]))  # a jump in temperature
    return out


@pytest.mark.parametrize("name", ["apatite-sample.json", "he-ro-sample.json", "he-ro-sample.kvr"])
@pytest.mark.parametrize("threads", [1, 2])
def test_forward_many_equals_forward_path_by_path(name, threads):
    sample = kavra.load(EXAMPLES / name)
    paths = _paths()
    many = sample.forward_many(paths, threads=threads)
    assert many["score"].shape == (len(paths),)
    for i, path in enumerate(paths):
        one = sample.forward(path)
        assert many["score"][i] == one["score"]
        assert len(many["models"]) == len(one["models"])
        for j, (mm, m) in enumerate(zip(many["models"], one["models"])):
            _expect_stacked(mm, m, i, f"models[{j}]")


def _expect_stacked(stacked, one, i, where):
    for key, value in one.items():
        if isinstance(value, dict):
            _expect_stacked(stacked[key], value, i, f"{where}.{key}")
        elif isinstance(value, list):
            for k, item in enumerate(value):
                _expect_stacked(stacked[key][k], item, i, f"{where}.{key}[{k}]")
        elif isinstance(value, np.ndarray):
            assert key not in stacked, f"{where}.{key}: per-path arrays are left out"
        elif isinstance(value, str):
            assert stacked[key] == value, f"{where}.{key}"
        elif isinstance(value, float) and np.isnan(value):
            assert np.isnan(stacked[key][i]), f"{where}.{key}"
        else:
            assert stacked[key][i] == value, f"{where}.{key} of path {i}: {stacked[key][i]!r} != {value!r}"


def test_forward_many_takes_a_3d_array_and_refuses_bad_paths():
    sample = kavra.load(EXAMPLES / "he-ro-sample.json")
    paths = np.array([[[0, 10], [50, 80], [100, 140]], [[0, 20], [60, 90], [100, 120]]], dtype=float)
    many = sample.forward_many(paths, threads=2)
    assert many["score"].shape == (2,)
    assert many["models"][0]["gof"].dtype == np.float64
    empty = sample.forward_many([], threads=1)
    assert empty["score"].shape == (0,)
    with pytest.raises(ValueError, match=r"paths\[1\]: the path must start at time 0"):
        sample.forward_many([paths[0], [[1, 10], [5, 20]]])
    with pytest.raises(ValueError, match="threads"):
        sample.forward_many(paths, threads=-1)


def test_models_are_read_only_views_with_their_settings():
    sample = kavra.load(EXAMPLES / "he-ro-sample.json")
    models = sample.models
    assert [m.kind for m in models] == [m["kind"] for m in sample.forward()["models"]]
    assert [m.name for m in models] == [m["name"] for m in sample.forward()["models"]]
    for m in models:
        assert isinstance(m.passive, bool)
        assert m.settings["name"] == m.name
        assert repr(m).startswith("<kavra.Model " + m.kind)
        with pytest.raises(AttributeError):
            m.name = "x"
    assert "he-ro-sample.json" in repr(sample)
