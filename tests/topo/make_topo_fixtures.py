#!/usr/bin/python3
"""Writes the input layers of the loading tests into the folder given as the only argument.

The vector files and the tables are composed here with `struct` from their layouts (little-endian),
the ".rel" files as text; nothing comes from the library.

  header, 48 bytes: 3 kind letters, version "%4s", flag byte, f64 min x, max x, min y, max y,
      u32 element count, u32 0.
  ".pnt": header, f64 x, y per point; ".arc": header, 56-byte records (envelope, u32 vertex count,
      u32 absolute vertex offset, u32 initial node, u32 final node, f64 length), the vertices;
  ".nod": header, 8-byte records (u16 arc count, u8 type, u8 0, u32 absolute list offset), the
      lists of u32 arc numbers padded with zeros to a multiple of 8;
  ".pol": header, two u32 polygon numbers per arc, 64-byte records (envelope, u32 entries, u32
      parts, u32 outer rings, u32 absolute list offset, f64 perimeter, f64 area), the lists of
      5-byte entries (u8 flags, u32 arc) padded to a multiple of 8;
  height section after the vertex data: 16 zero bytes, f64 lowest and highest, 24-byte
      descriptors (f64 min, f64 max, i32 code, u32 absolute offset or 0xFFFFFFFF), the lists.
"""

import math
import os
import struct
import sys

OUT = sys.argv[1]


def path(name):
    return os.path.join(OUT, name)


def header(kind, flags, env, count, version=b"1.1"):
    return kind.encode("ascii") + b" " + version + struct.pack("<B4dII", flags, *env, count, 0)


def envelope(points):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return (min(xs), max(xs), min(ys), max(ys))


def length(points):
    return sum(math.hypot(b[0] - a[0], b[1] - a[1]) for a, b in zip(points, points[1:]))


def pad8(data):
    return data + b"\0" * (-len(data) % 8)


def height_section(start, heights):
    """heights: one (code, values) per element or None."""
    records = b""
    lists = b""
    offset = start + 32 + 24 * len(heights)
    valid = [v for h in heights if h for v in h[1] if v > -1e299]
    for h in heights:
        if not h:
            records += struct.pack("<ddiI", 0.0, 0.0, 0, 0xFFFFFFFF)
            continue
        code, values = h
        ok = [v for v in values if v > -1e299] or [0.0]
        records += struct.pack("<ddiI", min(ok), max(ok), code, offset)
        lists += struct.pack("<%dd" % len(values), *values)
        offset += 8 * len(values)
    return b"\0" * 16 + struct.pack("<dd", min(valid), max(valid)) + records + lists


def arc_file(name, arcs, flags=0x03, heights=None, version=b"1.1"):
    """arcs: list of (vertices, initial node, final node)."""
    n = len(arcs)
    offset = 48 + 56 * n
    records = b""
    vertices = b""
    for pts, ini, fi in arcs:
        records += struct.pack("<4dIIIId", *envelope(pts), len(pts), offset, ini, fi, length(pts))
        for x, y in pts:
            vertices += struct.pack("<dd", x, y)
        offset += 16 * len(pts)
    if heights:
        flags |= 0x10
    allpts = [p for a in arcs for p in a[0]] or [(0, 0)]
    data = header("ARC", flags, envelope(allpts), n, version) + records + vertices
    if heights:
        data += height_section(len(data), heights)
    open(path(name), "wb").write(data)


def node_file(name, nodes, points):
    """nodes: list of (type, arc list)."""
    n = len(nodes)
    offset = 48 + 8 * n
    records = b""
    lists = b""
    for kind, arcs in nodes:
        records += struct.pack("<HBBI", len(arcs), kind, 0, offset)
        body = pad8(struct.pack("<%dI" % len(arcs), *arcs))
        lists += body
        offset += len(body)
    open(path(name), "wb").write(header("NOD", 0x01, envelope(points), n) + records + lists)


def point_file(name, points, heights=None):
    flags = 0x10 if heights else 0
    data = header("PNT", flags, envelope(points), len(points))
    for x, y in points:
        data += struct.pack("<dd", x, y)
    if heights:
        data += height_section(len(data), heights)
    open(path(name), "wb").write(data)


def polygon_file(name, sides, polygons, env, flags=0x01):
    """sides: one pair per arc; polygons: lists of (flags, arc)."""
    n_arcs = len(sides)
    base = 48 + 8 * n_arcs + 64 * len(polygons)
    records = b""
    lists = b""
    for entries in polygons:
        records += struct.pack("<4dIIIIdd", *env, len(entries), 1, 1, base + len(lists), 40.0, 100.0)
        body = b"".join(struct.pack("<BI", f, a) for f, a in entries)
        lists += pad8(body)
    data = header("POL", flags, env, len(polygons) - 1)
    data += b"".join(struct.pack("<II", a, b) for a, b in sides) + records + lists
    open(path(name), "wb").write(data)


def table(name, fields, rows):
    """A dBase III table. fields: (name, type, width, decimals); rows: lists of texts, numbers
    right-aligned and texts left-aligned in their fields."""
    head_len = 32 + 32 * len(fields) + 1
    rec_len = 1 + sum(f[2] for f in fields)
    data = struct.pack("<B3BIHH20x", 3, 124, 6, 11, len(rows), head_len, rec_len)
    for fname, ftype, width, dec in fields:
        data += fname.encode("ascii").ljust(11, b"\0") + ftype.encode("ascii") + b"\0" * 4
        data += struct.pack("<BB14x", width, dec)
    data += b"\r"
    for r in rows:
        rec = b" "
        for (fname, ftype, width, dec), v in zip(fields, r):
            v = v.encode("cp1252")
            rec += v.rjust(width) if ftype == "N" else v.ljust(width)
        data += rec
    open(path(name), "wb").write(data + b"\x1a")


def rel(name, idgrafic=True, extra=""):
    text = "[VERSIO]\r\nVers=4\r\nSubVers=3\r\nVersMetaDades=4\r\nSubVersMetaDades=3\r\n[TAULA_PRINCIPAL]\r\n"
    if idgrafic:
        text += "IdGrafic=ID_GRAFIC\r\n"
    text += extra
    open(path(name), "wb").write(text.encode("cp1252"))


ARC_FIELDS = [("ID_GRAFIC", "N", 3, 0), ("NOM", "C", 10, 0), ("VAL", "N", 6, 2)]

# An arc layer: arc 0 ends with two coinciding vertices, arc 1 has heights, arc 2 closes the ring.
XARXA = [
    ([(0, 0), (5, 0), (10, 0), (10.000001, 0)], 0, 1),
    ([(10.000001, 0), (10, 5), (10, 10)], 1, 2),
    ([(10, 10), (0, 10), (0, 0)], 2, 0),
]
arc_file("xarxa.arc", XARXA, heights=[None, (1, [1.0, 2.0, 3.0]), None])
node_file("xarxa.nod", [(1, [0, 2]), (1, [0, 1]), (1, [1, 2])], [(0, 0), (10.000001, 0), (10, 10)])
table("xarxaA.dbf", ARC_FIELDS, [["0", "riu", "1.50"], ["1", "cami", "2.25"], ["1", "carrer", "3.00"]])


def refsys(identifier, resolution, env):
    return ("[SPATIAL_REFERENCE_SYSTEM:HORIZONTAL]\r\nHorizontalSystemIdentifier=%s\r\nunitats=m\r\n"
            "resolution=%s\r\n[EXTENT]\r\nMinX=%s\r\nMaxX=%s\r\nMinY=%s\r\nMaxY=%s\r\n"
            % ((identifier, resolution) + env))


rel("xarxaA.rel", extra=refsys("UTM-31N-ETRS89", 5, (0, 10.000001, 0, 10)))

# The same arcs documented with another resolution, and with another reference system.
for name, identifier, resolution in (("xarxa2", "UTM-31N-ETRS89", 10), ("altre", "UTM-30N-ETRS89", 5)):
    arc_file(name + ".arc", [(pts, a, b) for pts, a, b in XARXA])
    table(name + "A.dbf", ARC_FIELDS, [["0", "x", "1"]])
    rel(name + "A.rel", extra=refsys(identifier, resolution, (-5, 3, 2, 20)))
table("xarxaN.dbf", [("ID_GRAFIC", "N", 3, 0), ("NODE", "C", 6, 0)], [["0", "n0"], ["1", "n1"], ["2", "n2"]])
rel("xarxaN.rel")

# An arc layer without the clean flag.
arc_file("brut.arc", [([(0, 0), (1, 1)], 0, 1)], flags=0x02)
table("brutA.dbf", ARC_FIELDS, [["0", "x", "1"]])
rel("brutA.rel")

# Failures: version 2.0, a header cut short, no arcs, no graphic identifier, identifiers out of order.
arc_file("v20.arc", [([(0, 0), (1, 1)], 0, 1)], version=b"2.0")
table("v20A.dbf", ARC_FIELDS, [["0", "x", "1"]])
rel("v20A.rel")
open(path("curt.arc"), "wb").write(b"ARC 1.1\x03" + b"\0" * 10)
table("curtA.dbf", ARC_FIELDS, [["0", "x", "1"]])
rel("curtA.rel")
arc_file("buit.arc", [])
table("buitA.dbf", ARC_FIELDS, [])
rel("buitA.rel")
arc_file("senseid.arc", [([(0, 0), (1, 1)], 0, 1)])
table("senseidA.dbf", ARC_FIELDS, [["0", "x", "1"]])
rel("senseidA.rel", idgrafic=False)
arc_file("desordre.arc", [([(0, 0), (1, 1)], 0, 1), ([(1, 1), (2, 0)], 1, 2)])
table("desordreA.dbf", ARC_FIELDS, [["1", "b", "1"], ["0", "a", "1"]])
rel("desordreA.rel")

# A polygon layer of two squares side by side over the arc layer "vores".
VORES = [
    ([(10, 0), (0, 0), (0, 10), (10, 10)], 0, 1),
    ([(10, 0), (10, 10)], 0, 1),
    ([(10, 10), (20, 10), (20, 0), (10, 0)], 1, 0),
]
arc_file("vores.arc", VORES)
table("voresA.dbf", ARC_FIELDS, [["0", "oest", "1"], ["1", "mig", "2"], ["2", "est", "3"]])
rel("voresA.rel")
polygon_file("pol.pol", [(1, 0), (1, 2), (0, 2)],
             [[(0x01, 0), (0x03, 2)], [(0x01, 0), (0x03, 1)], [(0x05, 1), (0x07, 2)]], (0, 20, 0, 10))
open(path("polP.rel"), "wb").write(b"[VERSIO]\r\nVersMetaDades=4\r\n[OVERVIEW:ASPECTES_TECNICS]\r\nArcSource=vores.arc\r\n")

# Points with heights: one height, two heights, none.
point_file("punts.pnt", [(1, 1), (2, 2), (3, 3)], heights=[(1, [7.5]), (2, [1.0, 2.0]), None])
table("puntsT.dbf", [("ID_GRAFIC", "N", 3, 0), ("COTA", "N", 6, 1)], [["0", "7.5"], ["1", "1.0"], ["2", "0"]])
rel("puntsT.rel", extra=refsys("UTM-31N-ETRS89", 5, (1, 3, 1, 3)))
