#!/usr/bin/python3
"""Checks a polygon layer built from an arc layer, reading every file independently of the library.

  check_polygons.py ARC_BASE POL_BASE [ARC_BASE POL_BASE ...]

The ".arc" and ".pol" are read with `struct` from the layouts of the topological vector files
(little-endian): the ".pol" header, the two polygon numbers of each arc (side 2a first), the 64-byte
polygon records, their arc lists (5-byte entries padded with zeros to a multiple of 8 counted from
the start of the lists, flags 0x01 outer ring, 0x02 last arc of a ring, 0x04 walked from the final
node). The rings are rebuilt from the lists and the arc vertices and measured here; the same arcs
go through GEOS (`shapely.ops.polygonize_full`). Prints, after a line "== POL_BASE" for each pair,
one fact a line; "error ..." lines for anything inconsistent.
"""

import math
import struct
import sys

from shapely.geometry import LineString
from shapely.ops import polygonize_full


def read_arcs(name):
    d = open(name, "rb").read()
    n, = struct.unpack_from("<I", d, 40)
    arcs = []
    for k in range(n):
        x0, x1, y0, y1, nv, off, ini, fi, length = struct.unpack_from("<4dIIIId", d, 48 + 56 * k)
        pts = [struct.unpack_from("<2d", d, off + 16 * i) for i in range(nv)]
        arcs.append((pts, ini, fi, length))
    return d, arcs


def check(arc_base, pol_base):
    print("== %s" % pol_base)
    _, arcs = read_arcs(arc_base + ".arc")
    d = open(pol_base + ".pol", "rb").read()
    kind = d[0:3].decode("ascii")
    version = d[4:7].decode("ascii")
    flags = d[7]
    env = struct.unpack_from("<4d", d, 8)
    npol, = struct.unpack_from("<I", d, 40)
    print("header %s %s %d %d" % (kind, version, flags, npol))
    na = len(arcs)
    sides = [struct.unpack_from("<II", d, 48 + 8 * a) for a in range(na)]
    base = 48 + 8 * na
    recs = []
    for p in range(npol):
        recs.append(struct.unpack_from("<4dIIIIdd", d, base + 64 * p))
    lists_start = base + 64 * npol
    expected = lists_start
    seen = {}
    areas = []
    holes = []
    for p, r in enumerate(recs):
        x0, x1, y0, y1, narcs, outer_arcs, rings, off, per, area = r  # rings: outer rings
        if narcs == 0:
            continue
        if off != expected:
            print("error offset of polygon %d: %d, expected %d" % (p, off, expected))
        entries = [struct.unpack_from("<BI", d, off + 5 * k) for k in range(narcs)]
        pad = (-5 * narcs) % 8
        if d[off + 5 * narcs: off + 5 * narcs + pad] != b"\0" * pad:
            print("error padding of polygon %d" % p)
        expected = off + 5 * narcs + pad
        ring = []
        rs = []
        count_rings = 0
        count_outer = 0
        count_outer_rings = 0
        for fl, a in entries:
            seen[a] = seen.get(a, 0) + 1
            side = 2 * a if fl & 4 else 2 * a + 1
            if sides[a][side % 2] != p:
                print("error side %d of arc %d is %d, listed in polygon %d" % (side, a, sides[a][side % 2], p))
            if fl & 1:
                count_outer += 1
            pts = arcs[a][0][::-1] if fl & 4 else arcs[a][0]
            if ring:
                if tuple(ring[-1]) != tuple(pts[0]):
                    print("error arc %d does not follow in polygon %d" % (a, p))
                ring.extend(pts[1:])
            else:
                ring.extend(pts)
            if fl & 2:
                count_rings += 1
                if fl & 1:
                    count_outer_rings += 1
                if tuple(ring[0]) != tuple(ring[-1]):
                    print("error open ring in polygon %d" % p)
                rs.append(ring)
                ring = []
        if ring:
            print("error ring not closed by flag 0x02 in polygon %d" % p)
        if count_outer_rings != rings:
            print("error polygon %d has %d outer rings, record says %d" % (p, count_outer_rings, rings))
        if p > 0 and count_outer != outer_arcs:
            print("error polygon %d has %d outer arcs, record says %d" % (p, count_outer, outer_arcs))
        a2 = 0.0
        for rg in rs:
            a2 += sum(rg[i + 1][0] * rg[i][1] - rg[i][0] * rg[i + 1][1] for i in range(len(rg) - 1))
        if abs(a2 / 2 - area) > 1e-6 * max(1.0, abs(area)):
            print("error area of polygon %d: %r, rings give %r" % (p, area, a2 / 2))
        if p > 0:
            areas.append(area)
            holes.append(count_rings - count_outer_rings)
    if len(d) != expected:
        print("error file length %d, lists end at %d" % (len(d), expected))
    active = 0
    for a in range(na):
        n = seen.get(a, 0)
        out = sides[a] == (0xFFFFFFFF, 0xFFFFFFFF)
        if n != (0 if out else 2):
            print("error arc %d listed %d times" % (a, n))
        active += 0 if out else 1
    print("active %d" % active)
    print("ours %s" % " ".join("%.6f/%d" % t for t in sorted(zip(areas, holes))))
    lines = [LineString(pts) for pts, _, _, _ in arcs]
    polys, dangles, cuts, invalid = polygonize_full(lines)
    g = sorted((round(q.area, 6), len(q.interiors)) for q in polys.geoms)
    print("geos %s" % " ".join("%.6f/%d" % t for t in g))
    print("geos_removed %d" % (len(dangles.geoms) + len(cuts.geoms)))


for i in range(1, len(sys.argv) - 1, 2):
    check(sys.argv[i], sys.argv[i + 1])
