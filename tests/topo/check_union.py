#!/usr/bin/python3
"""Checks a written arc layer against shapely's unary_union of the input lines.

  check_union.py LINES.vec LAYER.arc LAYER.nod TOL

LINES.vec is the text line file the run read ("label n", n lines "x y z", "0 0" at the end). The
arcs of LAYER.arc (read with `struct`, little-endian) must be the pieces of the union one to one:
the same two ends within TOL (either way round) and the same length within TOL. Their total length
must be the union's. Each node of LAYER.nod must have the type its degree in the arcs gives: one
arc end 3, the two ends of one arc and nothing else 2, two ends of two arcs 1, more 0. Prints
what differs and exits 1; exits 0 when all agree.
"""

import math
import struct
import sys

from shapely.geometry import LineString, MultiLineString
from shapely.ops import unary_union


def read_vec(name):
    words = open(name, encoding="cp1252").read().split()
    lines, k = [], 0
    while k + 1 < len(words):
        n = int(words[k + 1])
        k += 2
        if n == 0:
            break
        pts = [(float(words[k + 3 * i]), float(words[k + 3 * i + 1])) for i in range(n)]
        k += 3 * n
        lines.append(LineString(pts))
    return lines


def read_arcs(name):
    data = open(name, "rb").read()
    count, = struct.unpack_from("<I", data, 40)
    arcs = []
    for k in range(count):
        n, offset, ini, fi, length = struct.unpack_from("<4dIIIId", data, 48 + 56 * k)[4:]
        pts = struct.unpack_from("<%dd" % (2 * n), data, offset)
        arcs.append(([(pts[i], pts[i + 1]) for i in range(0, 2 * n, 2)], ini, fi, length))
    return arcs


def read_node_types(name):
    data = open(name, "rb").read()
    count, = struct.unpack_from("<I", data, 40)
    return [struct.unpack_from("<HBBI", data, 48 + 8 * k)[1] for k in range(count)]


def near(p, q, tol):
    return math.hypot(p[0] - q[0], p[1] - q[1]) < tol


def main():
    vec, arc, nod, tol = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
    union = unary_union(read_vec(vec))
    pieces = list(union.geoms) if isinstance(union, MultiLineString) else [union]
    arcs = read_arcs(arc)
    faults = []
    if len(pieces) != len(arcs):
        faults.append("%d arcs written, %d pieces in the union" % (len(arcs), len(pieces)))
    free = list(range(len(arcs)))
    for piece in pieces:
        a, b = piece.coords[0], piece.coords[-1]
        match = None
        for k in free:
            pts, _, _, _ = arcs[k]
            ends = (pts[0], pts[-1])
            if ((near(a, ends[0], tol) and near(b, ends[1], tol)) or
                    (near(a, ends[1], tol) and near(b, ends[0], tol))) and \
                    abs(LineString(pts).length - piece.length) < tol:
                match = k
                break
        if match is None:
            faults.append("no arc for the piece %s" % piece.wkt)
        else:
            free.remove(match)
    for k in free:
        faults.append("arc %d is no piece of the union: %s" % (k, LineString(arcs[k][0]).wkt))
    total = sum(LineString(pts).length for pts, _, _, _ in arcs)
    if abs(total - union.length) > tol * max(1, len(arcs)):
        faults.append("total length %r, union %r" % (total, union.length))
    written = sum(length for _, _, _, length in arcs)
    if abs(written - union.length) > tol * max(1, len(arcs)):
        faults.append("written lengths add up to %r, union %r" % (written, union.length))
    types = read_node_types(nod)
    ends = [[] for _ in types]
    for k, (_, ini, fi, _) in enumerate(arcs):
        ends[ini].append(k)
        ends[fi].append(k)
    for node, (t, e) in enumerate(zip(types, ends)):
        if len(e) == 1:
            want = 3
        elif len(e) == 2:
            want = 2 if e[0] == e[1] else 1
        else:
            want = 0
        if t != want:
            faults.append("node %d of %d arc ends has type %d, not %d" % (node, len(e), t, want))
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
