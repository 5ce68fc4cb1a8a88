"""The building blocks give what the console gives for a sample of that one model."""

import json

import numpy as np
import pytest

import kavra
from conftest import SOURCE, assert_same, console_json

PATH = [[0, 15], [20, 50], [60, 95], [110, 140]]


def one_model_sample(tmp_path, model):
    f = tmp_path / "s.json"
    f.write_text(json.dumps({"path": PATH, "models": [model]}))
    return console_json("forward", f)["models"][0]


def test_he_age_is_the_consoles_he_model(tmp_path):
    console = one_model_sample(tmp_path, {"kind": "He", "radius": 70, "uPpm": 12, "thPpm": 30, "precision": 1})
    result = kavra.he.age(np.array(PATH), radius=70, u=12, th=30, precision=1)
    assert_same(console, result)
    assert result["ageCorrected"] > 0
    with pytest.raises(ValueError, match='unknown key "colour"'):
        kavra.he.age(PATH, radius=70, colour=1)


def test_easy_ro_is_the_consoles_ro_model(tmp_path):
    console = one_model_sample(tmp_path, {"kind": "Ro", "passive": False})
    assert kavra.ro.easy_ro(PATH) == console["ro"]
    # Hotter histories mature further.
    assert kavra.ro.easy_ro([[0, 20], [100, 200]]) > kavra.ro.easy_ro([[0, 20], [100, 100]])


def test_reduced_lengths_match_the_consoles_aft_model(tmp_path):
    console = one_model_sample(
        tmp_path, {"kind": "AFT", "annealingModel": 0, "kparKind": 0, "populations": [{"kpar": 2.5, "modelled": True}]})
    r = kavra.aft.reduced_lengths(PATH, annealing_model=0, kpar=2.5, kparKind=0)
    population = console["populations"][0]
    for key in population:
        assert_same(population[key], r[key], key)
    n = len(r["time"])
    assert r["temperature"].shape == r["reducedLength"].shape == (n,)
    # Oldest first; the tracks of older, hotter steps are shorter.
    assert r["time"][0] == pytest.approx(110.0, rel=1e-3) and r["time"][-1] == pytest.approx(0.0, abs=1e-9)
    counted = r["reducedLength"][population["firstInterval"]:-1]
    assert np.all((counted > 0) & (counted <= 1))
    assert counted[0] < counted[-1]


def test_index_temperatures_are_kavrabenchs():
    # The fanning Arrhenius record of the tool's own tests, and its printed values.
    r = kavra.bench.index_temperatures(0, [-4.87, 0.000168, -28.12, 0, 0.35, 2.7], rmr0=0, kappa=1)
    np.testing.assert_allclose(r["tf"], [96.77, 103.88, 110.62], atol=0.005)
    np.testing.assert_allclose(r["tc"], [98.31, 113.18, 129.37], atol=0.005)
    np.testing.assert_allclose(r["ta"], [113.59, 128.25, 144.04], atol=0.005)
    np.testing.assert_allclose(r["lengths"], [0.9418, 0.9453, 0.9436, 0.9441], atol=0.00005)
    caxis = kavra.bench.index_temperatures(0, [-4.87, 0.000168, -28.12, 0, 0.35, 2.7], caxis=1)
    assert caxis["tf"][0] == pytest.approx(88.81, abs=0.005)
    with pytest.raises(ValueError, match="model_type"):
        kavra.bench.index_temperatures(7, [1, 2])


def test_help_texts_and_submodules():
    import kavra.aft
    import kavra.he

    assert kavra.aft.reduced_lengths is kavra.aft.reduced_lengths
    for f in (kavra.load, kavra.Sample.forward, kavra.Sample.invert, kavra.Sample.forward_many, kavra.he.age,
              kavra.ro.easy_ro, kavra.bench.index_temperatures, kavra.aft.reduced_lengths):
        assert f.__doc__ and len(f.__doc__) > 60
    assert kavra.__version__
    assert (SOURCE / "python" / "kavra.pyi").exists()
