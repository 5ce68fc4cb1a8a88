"""The console's hostile and damaged inputs raise ValueError with the console's message, and the
interpreter goes on."""

import struct

import pytest

import kavra
from conftest import EXAMPLES, SOURCE, console_message


def garbage(n):
    out = bytearray()
    x = 2463534242
    for _ in range(n):
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        out.append(x & 0xFF)
    return bytes(out)


def int32_at(data, offset, v):
    return data[:offset] + struct.pack("<i", v) + data[offset + 4:]


def sample_with(kind, key, value):
    return '{"path": [[0, 20], [100, 120]], "models": [{"kind": "%s", "%s": %s}]}' % (kind, key, value)


KVR = (SOURCE / "tests" / "data" / "document-v2.kvr").read_bytes()
DEEP = "[" * 100_000

# (what, file name, content, given as prefs)
DAMAGED = [
    ("empty sample", "s.json", b"", False),
    ("empty document", "d.kvr", b"", False),
    ("empty preferences", "kavraprefs.dat", b"", True),
    ("binary sample", "s.json", garbage(4096), False),
    ("binary document", "d.kvr", garbage(4096), False),
    ("binary preferences", "kavraprefs.dat", garbage(376), True),
    ("1 GiB string length", "d.kvr", int32_at(KVR, 8, 1 << 30), False),
    ("negative string length", "d.kvr", int32_at(KVR, 8, -5), False),
    ("huge path count", "d.kvr", int32_at(KVR, 0x70, 0x7FFFFFFF), False),
    ("deeply nested, unclosed", "s.json", DEEP.encode(), False),
    ("deeply nested, closed", "s.json", (DEEP + "]" * 100_000).encode(), False),
    ("deeply nested model", "s.json", ('{"models": ' + DEEP + "]" * 100_000 + "}").encode(), False),
    ("10 000 digits", "s.json", sample_with("He", "radius", "7" * 10_000).encode(), False),
    ("10 000 digits in the path", "s.json", ('{"path": [[0, ' + "9" * 10_000 + "]]}").encode(), False),
    ("invalid UTF-8 in a text field", "s.json", b'{"sample": {"description": "bad \xff\xfe here"}}', False),
    ("invalid UTF-8 in a name", "s.json", sample_with("Ro", "name", '"\xc3\x28"').encode("latin-1"), False),
    ("lone surrogate escape", "s.json", sample_with("Ro", "name", r'"\ud800"').encode(), False),
    ("unknown key", "s.json", sample_with("Ro", "colour", "1").encode(), False),
    ("kinetic kind refused", "s.json", sample_with("AFT", "kparKind", "9").encode(), False),
]

NON_FINITE = []
for kind, keys in [
    ("AFT", ["annealingModel", "projectionModel", "kparKind", "lengthReductionStd", "l0Source", "constantL0",
             "lengthGOFMethod", "uncertaintyMode", "zetaMode", "zeta", "sigmaZeta", "rhoD", "nd"]),
    ("He", ["mineral", "calibration", "activationEnergy", "diffusivity", "diffusivityForm", "radius", "uPpm",
            "thPpm", "alphaMode", "alphaCorrection", "ageToReport", "precision", "age", "error"]),
    ("Ro", ["ro", "error"]),
]:
    for key in keys:
        for v in ("1e999", "-1e999"):
            NON_FINITE.append(sample_with(kind, key, v))
for v in ("1e999", "-1e999"):
    NON_FINITE += [
        '{"path": [[0, 20], [%s, 120]]}' % v,
        sample_with("AFT", "lengths", '[{"length": %s, "angle": 30}]' % v),
        sample_with("AFT", "ages", '[{"ns": %s, "ni": 3}]' % v),
        sample_with("AFT", "dividers", "[%s]" % v),
        sample_with("AFT", "populations", '[{"l0": %s}]' % v),
        sample_with("He", "uZoning", "[[0, 1], [1, %s]]" % v),
        '{"constraints": [{"timeMax": 0, "timeMin": 0, "tempMin": 5, "tempMax": %s}]}' % v,
        '{"inverse": {"numPaths": %s}}' % v,
    ]


def expect_refused_as_the_console(tmp_path, name, content, as_prefs):
    f = tmp_path / name
    f.write_bytes(content)
    if as_prefs:
        good = EXAMPLES / "he-ro-sample.json"
        message = console_message("forward", good, "--prefs", f)
        with pytest.raises(ValueError) as e:
            kavra.load(good, prefs=f)
    else:
        message = console_message("forward", f)
        with pytest.raises(ValueError) as e:
            kavra.load(f)
    assert str(e.value) == message
    assert str(f) in str(e.value)


@pytest.mark.parametrize("what,name,content,as_prefs", DAMAGED, ids=[c[0] for c in DAMAGED])
def test_damaged_files_raise_the_console_message(tmp_path, what, name, content, as_prefs):
    expect_refused_as_the_console(tmp_path, name, content, as_prefs)


def test_non_finite_numbers_are_refused_in_every_field(tmp_path):
    for text in NON_FINITE:
        expect_refused_as_the_console(tmp_path, "s.json", text.encode(), False)


def test_bad_dicts_raise_valueerror():
    nested = []
    for _ in range(1000):
        nested = [nested]
    looped = []
    looped.append(looped)
    cases = [
        ({"path": [[0, float("nan")], [10, 20]]}, "expected a finite number"),
        ({"path": [[0, 20], [100, float("inf")]]}, "expected a finite number"),
        ({"models": nested}, "nested too deeply"),
        ({"models": looped}, "nested too deeply"),
        ({"models": [{"kind": "He", "radius": object()}]}, "is not a JSON value"),
        ({"models": [{"kind": "Fish"}]}, 'unknown model kind "Fish"'),
        ({1: 2}, "keys must be strings"),
        ({"models": [{"kind": "He", "radius": 10**30}]}, "out of range"),
    ]
    for d, message in cases:
        with pytest.raises(ValueError, match=message):
            kavra.Sample.from_dict(d)
    # Nothing half-built is left behind, and the module goes on working.
    assert kavra.Sample.from_dict({"path": [[0, 20], [10, 30]]}).forward()["score"] == 1.0
