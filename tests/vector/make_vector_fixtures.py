#!/usr/bin/python3
"""Writes the vector-file fixtures of the tests into the folder given as the only argument.

Every file is composed here with `struct` from the layouts of the topological vector files, not
from the library: the tests write the same layers through the library's writers and compare the
bytes, and read these files through its readers.

Layouts (all little-endian):
  header, 48 bytes: 3 kind letters, version "%4s" of "1.1", flag byte, f64 min x, max x, min y,
      max y, u32 element count, u32 0.
  ".pnt": header, then f64 x, y per point; ".arc": header, 56-byte arc records (envelope, u32
      vertex count, u32 absolute vertex offset, u32 initial node, u32 final node, f64 length),
      then the vertices of each arc; ".nod": header, 8-byte node records (u16 arc count, u8 type,
      u8 0, u32 absolute list offset), then each node's u32 arc numbers padded with zeros to a
      multiple of 8; ".pol": header, two u32 polygon numbers per arc, 64-byte polygon records
      (envelope, u32 list entries, u32 parts, u32 outer rings, u32 absolute list offset, f64
      perimeter, f64 area), then each list of 5-byte entries (u8 flags, u32 arc) padded to a
      multiple of 8 counted from the start of the lists.
  height section (flag 0x10, after the vertex data): 16 zero bytes, f64 lowest and highest
      height, 24-byte descriptors (f64 z min, f64 z max, i32 count code, u32 absolute offset or
      0xFFFFFFFF), then the lists; a list of code k > 0 holds k values for each vertex, vertex
      after vertex.
"""

import math
import os
import struct
import sys

EMPTY = 2.9e301
MISSING = -1e300


def header(kind, flags, env, count):
    return kind.encode("ascii") + b" 1.1" + struct.pack("<B4dII", flags, *env, count, 0)


def envelope(points):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return (min(xs), max(xs), min(ys), max(ys))


def length(points):
    return sum(math.hypot(b[0] - a[0], b[1] - a[1]) for a, b in zip(points, points[1:]))


def pad8(data):
    return data + b"\0" * (-len(data) % 8)


def arc_file(arcs, flags=0, heights=None):
    """arcs: list of (vertices, initial node, final node); heights: list of (code, values) or None."""
    n = len(arcs)
    offset = 48 + 56 * n
    records = b""
    vertices = b""
    everything = []
    for pts, ini, fi in arcs:
        records += struct.pack("<4dIIIId", *envelope(pts), len(pts), offset, ini, fi, length(pts))
        vertices += b"".join(struct.pack("<2d", *p) for p in pts)
        offset += 16 * len(pts)
        everything += pts
    data = header("ARC", flags, envelope(everything), n) + records + vertices
    if heights is not None:
        data += height_section(len(data), heights)
    return data


def point_file(points, flags=0, heights=None):
    data = header("PNT", flags, envelope(points), len(points))
    data += b"".join(struct.pack("<2d", *p) for p in points)
    if heights is not None:
        data += height_section(len(data), heights)
    return data


def valid(z):
    return math.isfinite(z) and z != MISSING and z != EMPTY


def height_section(start, heights):
    first = start + 32 + 24 * len(heights)
    descriptors = b""
    lists = b""
    low, high = EMPTY, -EMPTY
    for code, values in heights:
        if code == 0:
            descriptors += struct.pack("<2diI", 0.0, 0.0, 0, 0xFFFFFFFF)
            continue
        good = [z for z in values if valid(z)]
        zmin = min(good) if good else EMPTY
        zmax = max(good) if good else -EMPTY
        low, high = min(low, zmin), max(high, zmax)
        descriptors += struct.pack("<2diI", zmin, zmax, code, first + len(lists))
        lists += b"".join(struct.pack("<d", z) for z in values)
    return b"\0" * 16 + struct.pack("<2d", low, high) + descriptors + lists


def node_file(nodes, points, flags=0):
    """nodes: list of (type, [arcs]); points: the node points, for the envelope."""
    n = len(nodes)
    offset = 48 + 8 * n
    records = b""
    lists = b""
    for kind, arcs in nodes:
        records += struct.pack("<HBBI", len(arcs), kind, 0, offset + len(lists))
        lists += pad8(b"".join(struct.pack("<I", a) for a in arcs))
    return header("NOD", flags, envelope(points), n) + records + lists


def polygon_file(sides, polygons, env, flags=0):
    """sides: (a, b) per arc; polygons: (envelope, parts, outer rings, perimeter, area, [(flags, arc)])."""
    n = len(polygons)
    base = 48 + 8 * len(sides) + 64 * n
    table = b"".join(struct.pack("<II", a, b) for a, b in sides)
    records = b""
    lists = b""
    for penv, parts, outer, perimeter, area, entries in polygons:
        records += struct.pack("<4dIIIIdd", *penv, len(entries), parts, outer, base + len(lists), perimeter, area)
        lists += pad8(b"".join(struct.pack("<BI", f, a) for f, a in entries))
    return header("POL", flags, env, n) + table + records + lists


def main():
    out = sys.argv[1]
    files = {}

    # "sq": one closed arc of 5 vertices, counter-clockwise, its ring node and its polygon.
    square = [(0.0, 0.0), (10.0, 0.0), (10.0, 10.0), (0.0, 10.0), (0.0, 0.0)]
    files["sq.arc"] = arc_file([(square, 0, 0)])
    files["sq.nod"] = node_file([(2, [0])], [square[0]])
    env = envelope(square)
    files["sq.pol"] = polygon_file(
        [(0, 1)],
        [
            (env, 0xFFFFFFFF, 0, 40.0, 100.0, [(0x02 | 0x04, 0)]),
            (env, 1, 1, 40.0, 100.0, [(0x01 | 0x02, 0)]),
        ],
        env,
    )

    # Two arcs meeting at a line node, and three at a typical node.
    a0 = [(0.0, 0.0), (5.0, 5.0)]
    a1 = [(5.0, 5.0), (10.0, 0.0)]
    a2 = [(5.0, 5.0), (5.0, 7.0), (5.0, 10.0)]
    files["l2.arc"] = arc_file([(a0, 0, 1), (a1, 1, 2)])
    files["l2.nod"] = node_file([(3, [0]), (1, [0, 1]), (3, [1])], [(0.0, 0.0), (5.0, 5.0), (10.0, 0.0)], 0x01)
    files["y3.arc"] = arc_file([(a0, 0, 1), (a1, 1, 2), (a2, 1, 3)])
    files["y3.nod"] = node_file(
        [(3, [0]), (0, [0, 1, 2]), (3, [1]), (3, [2])],
        [(0.0, 0.0), (5.0, 5.0), (10.0, 0.0), (5.0, 10.0)],
        0x01,
    )

    # Arcs with heights: one height a vertex with a gap, one list for all vertices, none, and
    # two heights a vertex.
    z0 = [(0.0, 0.0), (1.0, 0.0), (2.0, 0.0)]
    z1 = [(2.0, 0.0), (2.0, 1.0), (2.0, 2.0), (2.0, 3.0)]
    z2 = [(2.0, 3.0), (4.0, 3.0)]
    z3 = [(4.0, 3.0), (4.0, 5.0)]
    files["z.arc"] = arc_file(
        [(z0, 0, 1), (z1, 1, 2), (z2, 2, 3), (z3, 3, 4)],
        0x10,
        [(1, [5.0, MISSING, 7.0]), (-1, [10.0]), (0, []), (2, [1.0, 2.0, 3.0, 4.0])],
    )

    # Three points with heights: the section at 96, its descriptors at 128, the first list at 200.
    files["p3.pnt"] = point_file(
        [(1.0, 2.0), (3.0, -4.0), (5.0, 6.0)],
        0x10,
        [(1, [12.5]), (0, []), (2, [3.0, 4.0])],
    )

    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
