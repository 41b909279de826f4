#!/usr/bin/python3
"""Compares an arc layer (and its polygon layer) before and after a generalisation, read with
`struct` from the layouts of the topological vector files and checked with shapely.

  check_generalised.py BEFORE.arc AFTER.arc D [BEFORE.pol AFTER.pol AFTER_P.dbf]

Prints one fact a line:
  arcs N changed C          counts
  ends_same 0|1             every arc keeps its two end vertices
  simple_before 0|1         the arcs meet only at their ends (shapely is_simple)
  simple_after 0|1
  order_same 0|1            the cyclic order of the arcs around every node is unchanged
  lengths_ok 0|1            each record's length is shapely's length of its vertices
  counts_ok 0|1             no arc gained vertices
  heights_ok 0|1            the heights of the vertices that stayed, in order
  areas_ok 0|1              each polygon's area moved by at most its perimeter times D
  outer_changed N           arcs of polygon 0 that changed
  faces_ok 0|1              the polygon areas are those of polygonize over the new arcs
  table_ok 0|1              AREA and PERIMETRE of the table equal the polygon records
"""

import math
import struct
import sys

from shapely.geometry import LineString, MultiLineString
from shapely.ops import polygonize, unary_union


def arcs(name):
    data = open(name, "rb").read()
    n, = struct.unpack_from("<I", data, 40)
    out = []
    end = 48 + 56 * n
    for k in range(n):
        r = struct.unpack_from("<4dIIIId", data, 48 + 56 * k)
        nv, offset, ini, fi, length = r[4:]
        pts = struct.unpack_from("<%dd" % (2 * nv), data, offset)
        out.append({"pts": [(pts[2 * i], pts[2 * i + 1]) for i in range(nv)], "ini": ini, "fi": fi,
                    "length": length, "z": None})
        end = max(end, offset + 16 * nv)
    if data[7] & 0x10:
        for k, arc in enumerate(out):
            lo, hi, code, offset = struct.unpack_from("<ddiI", data, end + 32 + 24 * k)
            m = -code if code < 0 else code * len(arc["pts"])
            arc["z"] = (code, list(struct.unpack_from("<%dd" % m, data, offset)) if code else [], lo, hi)
    return out


def heights_ok(before, after):
    """Each arc keeps the heights of the vertices that stayed, in order, and its range follows."""
    for x, y in zip(before, after):
        if x["z"] is None or y["z"] is None:
            return x["z"] == y["z"]
        code, zb, _, _ = x["z"]
        code2, za, lo, hi = y["z"]
        if code != code2:
            return False
        if code <= 0:
            if za != zb:
                return False
            continue
        if len(za) != code * len(y["pts"]) or za[0] != zb[0] or za[-1] != zb[-1]:
            return False
        it = iter(zb)
        if not all(any(v == w for w in it) for v in za):
            return False
        for i, p in enumerate(y["pts"]):
            if p in x["pts"] and za[i] != zb[x["pts"].index(p)]:
                return False
        if za and (lo != min(za) or hi != max(za)):
            return False
    return True


def polygons(name, n_arcs):
    data = open(name, "rb").read()
    n, = struct.unpack_from("<I", data, 40)
    out = []
    for p in range(n):
        r = struct.unpack_from("<4dIIIIdd", data, 48 + 8 * n_arcs + 64 * p)
        out.append({"n_arcs": r[4], "perimeter": r[8], "area": r[9]})
    return out


def node_orders(a):
    ends = {}
    for k, arc in enumerate(a):
        p = arc["pts"]
        ends.setdefault(arc["ini"], []).append((k, 0, p[1]))
        ends.setdefault(arc["fi"], []).append((k, 1, p[-2]))
    orders = {}
    for node, lst in ends.items():
        k, side, _ = lst[0]
        centre = a[k]["pts"][0] if side == 0 else a[k]["pts"][-1]
        ang = sorted(lst, key=lambda e: math.atan2(e[2][1] - centre[1], e[2][0] - centre[0]))
        ids = [(e[0], e[1]) for e in ang]
        i = ids.index(min(ids))
        orders[node] = ids[i:] + ids[:i]
    return orders


def close(a, b, rel=1e-9):
    return abs(a - b) <= rel * max(1.0, abs(a), abs(b))


def main():
    before, after = arcs(sys.argv[1]), arcs(sys.argv[2])
    d = float(sys.argv[3])
    changed = sum(1 for x, y in zip(before, after) if x["pts"] != y["pts"])
    print("arcs %d changed %d" % (len(after), changed))
    print("ends_same %d" % all(x["pts"][0] == y["pts"][0] and x["pts"][-1] == y["pts"][-1]
                               for x, y in zip(before, after)))
    for tag, layer in (("before", before), ("after", after)):
        print("simple_%s %d" % (tag, MultiLineString([x["pts"] for x in layer]).is_simple))
    print("order_same %d" % (node_orders(before) == node_orders(after)))
    print("lengths_ok %d" % all(close(LineString(x["pts"]).length, x["length"]) for x in after))
    print("heights_ok %d" % heights_ok(before, after))
    print("counts_ok %d" % all(len(y["pts"]) <= len(x["pts"]) for x, y in zip(before, after)))
    if len(sys.argv) > 4:
        pb, pa = polygons(sys.argv[4], len(before)), polygons(sys.argv[5], len(after))
        data = open(sys.argv[4], "rb").read()
        sides = [struct.unpack_from("<II", data, 48 + 8 * k) for k in range(len(before))]
        print("outer_changed %d" % sum(1 for k, (x, y) in enumerate(zip(before, after))
                                       if 0 in sides[k] and x["pts"] != y["pts"]))
        print("areas_ok %d" % all(abs(abs(y["area"]) - abs(x["area"])) <= x["perimeter"] * d + 1e-9
                                  for x, y in list(zip(pb, pa))[1:]))
        faces = sorted(f.area for f in polygonize(unary_union([LineString(x["pts"]) for x in after])))
        mine = sorted(abs(y["area"]) for y in pa[1:])
        print("faces_ok %d" % (len(faces) == len(mine) and all(close(f, m) for f, m in zip(faces, mine))))
        if len(sys.argv) > 6:
            import dbfread
            rows = list(dbfread.DBF(sys.argv[6], load=True))
            ok = len(rows) == len(pa)
            for row, y in list(zip(rows, pa))[1:]:
                for field, value in (("AREA", abs(y["area"])), ("PERIMETRE", y["perimeter"])):
                    if field in row and row[field] is not None:
                        ok = ok and abs(float(row[field]) - value) <= 1e-3 * max(1.0, value)
            print("table_ok %d" % ok)


main()
