"""load, from_dict, to_dict and save read and write documents as the console does."""

import json

import pytest

import kavra
from conftest import EXAMPLE_SAMPLES, EXAMPLES, assert_same, console_json, run_console


@pytest.mark.parametrize("name", EXAMPLE_SAMPLES)
def test_load_save_load_keeps_the_document_byte_identical(name, tmp_path):
    first = kavra.load(EXAMPLES / name)
    first.save(tmp_path / "a.kvr")
    first.save(tmp_path / "a.json")
    again = kavra.load(tmp_path / "a.kvr")
    again.save(tmp_path / "b.kvr")
    assert (tmp_path / "a.kvr").read_bytes() == (tmp_path / "b.kvr").read_bytes()
    from_json = kavra.load(tmp_path / "a.json")
    from_json.save(tmp_path / "c.kvr")
    assert (tmp_path / "a.kvr").read_bytes() == (tmp_path / "c.kvr").read_bytes()
    # The .json form is what `kavra convert` writes of the saved document.
    run_console("convert", tmp_path / "a.kvr", tmp_path / "console.json")
    assert (tmp_path / "a.json").read_text() == (tmp_path / "console.json").read_text()


@pytest.mark.parametrize("name", [n for n in EXAMPLE_SAMPLES if n.endswith(".json")])
def test_a_sample_description_saves_as_kavra_convert_writes_it(name, tmp_path):
    kavra.load(EXAMPLES / name).save(tmp_path / "module.kvr")
    run_console("convert", EXAMPLES / name, tmp_path / "console.kvr")
    assert (tmp_path / "module.kvr").read_bytes() == (tmp_path / "console.kvr").read_bytes()


@pytest.mark.parametrize("name", EXAMPLE_SAMPLES)
def test_from_dict_of_to_dict_is_the_same_sample(name, tmp_path):
    sample = kavra.load(EXAMPLES / name)
    d = sample.to_dict()
    json.dumps(d)  # plain JSON values
    other = kavra.Sample.from_dict(d)
    assert other.to_dict() == d
    assert_same(console_json("forward", EXAMPLES / name), kavra.load(EXAMPLES / name).forward())


def test_from_dict_reads_relative_files_against_base_dir(tmp_path):
    d = json.loads((EXAMPLES / "apatite-sample.json").read_text())
    with pytest.raises(ValueError, match="apatite-lengths.txt"):
        kavra.Sample.from_dict(d, base_dir=tmp_path)
    sample = kavra.Sample.from_dict(d, base_dir=EXAMPLES)
    assert_same(console_json("forward", EXAMPLES / "apatite-sample.json"), sample.forward())


def test_prefs_are_taken_as_by_the_console(tmp_path):
    code, _, err = run_console("forward", EXAMPLES / "he-ro-sample.json", "--prefs", tmp_path / "none.dat", check=False)
    with pytest.raises(OSError) as e:
        kavra.load(EXAMPLES / "he-ro-sample.json", prefs=tmp_path / "none.dat")
    assert str(e.value) == err.strip().removeprefix("kavra: ")


def test_files_that_cannot_be_read_or_written_raise_oserror(tmp_path):
    missing = tmp_path / "missing.json"
    code, _, err = run_console("forward", missing, check=False)
    with pytest.raises(OSError) as e:
        kavra.load(missing)
    assert str(e.value) == err.strip().removeprefix("kavra: ")
    with pytest.raises(OSError):
        kavra.load(tmp_path)
    sample = kavra.load(EXAMPLES / "he-ro-sample.json")
    with pytest.raises(OSError):
        sample.save(tmp_path / "no such folder" / "s.kvr")
    with pytest.raises(ValueError, match="convert writes .kvr documents and .json sample descriptions"):
        sample.save(tmp_path / "s.txt")
