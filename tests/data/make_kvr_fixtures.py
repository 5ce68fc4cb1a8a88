#!/usr/bin/env python3
"""Writes the hand-built version-1 and version-2 document fixtures, byte by byte.

Both hold no model, a three-point path, two constraint boxes and the results of a finished run
(one good and one acceptable path), so a reader must compute their envelopes on load. The
version-2 file adds the sample information, with "µm" and "°C" in Windows-1252.
"""
import struct
from pathlib import Path

HERE = Path(__file__).resolve().parent


def i32(v):
    return struct.pack("<i", v)


def f64(v):
    return struct.pack("<d", v)


def u8(v):
    return struct.pack("<B", v)


def string(text):
    b = text.encode("cp1252")
    return i32(len(b)) + b


def path(points):
    return i32(len(points)) + b"".join(f64(t) + f64(T) for t, T in points)


def constraint_v1(time_max, temp_min, time_min, temp_max, seg_type, randomizer, halvings):
    return (i32(1) + f64(time_max) + f64(temp_min) + f64(time_min) + f64(temp_max) + i32(0) + u8(0) +
            i32(seg_type) + i32(randomizer) + i32(halvings) + i32(0))


def layout():
    out = i32(1)  # active page
    out += u8(1) + u8(0) + u8(1)  # segment labels, best fit, watch paths
    out += f64(180.0) + f64(30.0) + u8(1)  # temperature axis
    out += f64(90.0) + f64(0.0) + u8(0)  # time axis
    out += b"".join(i32(v) for v in (480, 640, 200, 4, 150, 4, 0, 0, 120, 4, 0, 0))
    return out


def modeler_v1():
    good = [(0.0, 10.0), (40.0, 60.0), (80.0, 120.0)]
    acceptable = [(0.0, 15.0), (40.0, 70.0), (80.0, 110.0)]
    out = i32(1) + i32(0) + i32(1) + i32(0) + i32(2)  # version, method, spacing, ending, paths
    out += f64(0.75) + u8(1) + i32(2)  # best score, status byte (completed), paths tried
    out += i32(2)
    out += constraint_v1(0.0, 5.0, 0.0, 25.0, -1, 0, 0)
    out += constraint_v1(90.0, 100.0, 70.0, 130.0, 1, 2, 1)
    out += i32(1) + path(good)
    out += i32(1) + path(acceptable)
    out += path(good)  # best path
    return out


def body_common():
    return path([(0.0, 12.0), (40.0, 65.0), (80.0, 115.0)]) + layout()


v1 = i32(0) + i32(1) + body_common() + modeler_v1()
v2 = (i32(0) + i32(2) + string("KV-01") + string("Sandstone, grains 60-120 µm") + string("850") +
      string("250") + string("270") + i32(1) + i32(0) +
      string("Heated to 110 °C\r\nSecond line\r\n") + body_common() + modeler_v1())

(HERE / "document-v1.kvr").write_bytes(v1)
(HERE / "document-v2.kvr").write_bytes(v2)
