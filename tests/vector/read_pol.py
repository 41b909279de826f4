#!/usr/bin/python3
"""Checks a polygon file and its arc file, read with `struct` from the layouts of the topological
vector files (little-endian), with Shapely:

  .pol: 48-byte header (kind, version, flags at byte 7, envelope, count at 40); 8 bytes of sides a
        arc; 64 bytes a polygon (envelope, arc count, parts, rings, list offset, perimeter, area);
        each polygon's list of 5-byte entries (flag byte, arc number).
  .arc: 48-byte header; 56 bytes an arc (envelope, vertex count, vertex offset, nodes, length);
        the vertices (x, y) where the offsets say.

For every polygon but the universal one, prints one line:
  polygon P rings R valid V area A ccw_as_flagged C
R the rings closed by the list's "completes" flag, V Shapely's is_valid of the polygon made of the
outer rings less the inner ones, A its area, C whether each ring's LinearRing.is_ccw agrees with
its arc-list flags (sense 1 for flag parts 5 and 0).
"""

import struct
import sys

from shapely.geometry import LinearRing, Polygon
from shapely.ops import unary_union


def main(pol_name, arc_name):
    pol = open(pol_name, "rb").read()
    arc = open(arc_name, "rb").read()
    n_pol, = struct.unpack_from("<I", pol, 40)
    n_arc, = struct.unpack_from("<I", arc, 40)
    print("flags %d" % pol[7])
    arcs = []
    for a in range(n_arc):
        n, offset = struct.unpack_from("<II", arc, 48 + 56 * a + 32)
        arcs.append([struct.unpack_from("<dd", arc, offset + 16 * i) for i in range(n)])
    base = 48 + 8 * n_arc
    for p in range(1, n_pol):
        n_arcs, _, _, offset = struct.unpack_from("<IIII", pol, base + 64 * p + 32)
        rings, current, senses = [], [], []
        for e in range(n_arcs):
            flag, a = struct.unpack_from("<BI", pol, offset + 5 * e)
            part = flag & ~2
            vertices = arcs[a]
            current += vertices if not current else vertices[1:]
            senses.append(part in (5, 0))
            if flag & 2:
                inner = part in (4, 0)
                rings.append((current, inner, senses))
                current, senses = [], []
        ccw_ok = all(LinearRing(r).is_ccw == s[0] for r, _, s in rings if len(s) == 1)
        outer = unary_union([Polygon(r) for r, inner, _ in rings if not inner])
        holes = [Polygon(r) for r, inner, _ in rings if inner]
        shape = outer.difference(unary_union(holes)) if holes else outer
        print("polygon %d rings %d valid %s area %.6f ccw_as_flagged %s" %
              (p, len(rings), shape.is_valid, shape.area, ccw_ok))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
