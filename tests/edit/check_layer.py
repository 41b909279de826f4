#!/usr/bin/python3
"""Checks that the files of an arc layer agree with each other: check_layer.py BASE [ITEM...].

Written from the file layouts (see tests/vector/make_vector_fixtures.py), not from the library's
readers. Checks the header counts; the absolute vertex, list and height offsets, each block right
after the one before; the zero padding of node and polygon lists; the arc records' envelopes,
lengths and node numbers against the node lists and types; the ".pol" side pairs against the lists
(every arc on each side it has a polygon, the counts of the outer ring); and the tables ordered by
ID_GRAFIC with N_VERTEXS, NODE_INI, NODE_FI, ARCS_A_NOD, TIPUS_NODE and N_ARCS matching the files.
Prints "OK", or one problem a line, and exits 1. Then one line for each ITEM asked for:
"arc=N" the arc's initial and final node, vertices and heights; "nodes" each node's number, type
and list; "taula=SUFFIX:FIELD" the (ID_GRAFIC, FIELD) pairs of the table BASE+SUFFIX.
"""

import math
import os
import struct
import sys

from dbfread import DBF

problems = []


def fail(text):
    problems.append(text)


def header(data, kind):
    if data[:3] != kind.encode():
        fail("%s: kind %r" % (kind, data[:3]))
    flags = data[7]
    env = struct.unpack_from("<4d", data, 8)
    count = struct.unpack_from("<I", data, 40)[0]
    return flags, env, count


def pad8(n):
    return (n + 7) // 8 * 8


def check_arc(path):
    data = open(path, "rb").read()
    flags, env, n = header(data, "ARC")
    arcs = []
    expected = 48 + 56 * n
    for i in range(n):
        e = struct.unpack_from("<4dIIIId", data, 48 + 56 * i)
        nv, off, ini, fi, length = e[4], e[5], e[6], e[7], e[8]
        if off != expected:
            fail("arc %d: vertex offset %d, expected %d" % (i, off, expected))
        pts = [struct.unpack_from("<2d", data, off + 16 * j) for j in range(nv)]
        expected = off + 16 * nv
        xs, ys = [p[0] for p in pts], [p[1] for p in pts]
        if nv < 2:
            fail("arc %d: %d vertices" % (i, nv))
        elif (min(xs), max(xs), min(ys), max(ys)) != tuple(e[:4]):
            fail("arc %d: envelope %r" % (i, e[:4]))
        real = sum(math.hypot(b[0] - a[0], b[1] - a[1]) for a, b in zip(pts, pts[1:]))
        if abs(real - length) > 1e-9 * max(1, real):
            fail("arc %d: length %r, vertices give %r" % (i, length, real))
        for p in pts:
            if not (env[0] <= p[0] <= env[1] and env[2] <= p[1] <= env[3]):
                fail("arc %d: vertex %r outside the header's envelope" % (i, p))
        arcs.append({"n": nv, "ini": ini, "fi": fi, "pts": pts, "len": length})
    if flags & 0x10:
        start = expected
        if data[start:start + 16] != b"\0" * 16:
            fail("3D: no 16 zero bytes at %d" % start)
        expected = start + 32 + 24 * n
        for i in range(n):
            zmin, zmax, k, off = struct.unpack_from("<2diI", data, start + 32 + 24 * i)
            arcs[i]["k"] = k
            if k == 0:
                arcs[i]["z"] = []
                continue
            m = -k if k < 0 else k * arcs[i]["n"]
            if off != expected:
                fail("arc %d: height offset %d, expected %d" % (i, off, expected))
            z = list(struct.unpack_from("<%dd" % m, data, off))
            arcs[i]["z"] = z
            expected = off + 8 * m
            # The missing height (-1e300) fills slots of vertices with fewer values: not in the range.
            valid = [v for v in z if v > -1e299]
            if valid and (min(valid) != zmin or max(valid) != zmax):
                fail("arc %d: height range %r %r, values %r" % (i, zmin, zmax, z))
    if expected != len(data):
        fail("arc file: %d bytes, the layout ends at %d" % (len(data), expected))
    return arcs


def check_nod(path, arcs):
    data = open(path, "rb").read()
    _, _, m = header(data, "NOD")
    nodes = []
    expected = 48 + 8 * m
    for i in range(m):
        cnt, kind, _, off = struct.unpack_from("<HBBI", data, 48 + 8 * i)
        if off != expected:
            fail("node %d: list offset %d, expected %d" % (i, off, expected))
        lst = list(struct.unpack_from("<%dI" % cnt, data, off))
        end = off + 4 * cnt
        if data[end:off + pad8(4 * cnt)] != b"\0" * (off + pad8(4 * cnt) - end):
            fail("node %d: padding not zero" % i)
        expected = off + pad8(4 * cnt)
        nodes.append({"n": cnt, "type": kind, "list": lst})
    if expected != len(data):
        fail("node file: %d bytes, the layout ends at %d" % (len(data), expected))
    for i, a in enumerate(arcs):
        for end in ("ini", "fi"):
            if a[end] >= m:
                fail("arc %d: node %d beyond %d nodes" % (i, a[end], m))
    for x, nd in enumerate(nodes):
        ends = [i for i, a in enumerate(arcs) for e in ("ini", "fi") if a[e] == x]
        if sorted(set(ends)) != sorted(nd["list"]) or len(set(nd["list"])) != len(nd["list"]):
            fail("node %d: list %r, arcs ending there %r" % (x, nd["list"], sorted(set(ends))))
        if len(ends) >= 3:
            t = 0
        elif len(ends) == 2:
            t = 2 if ends[0] == ends[1] else 1
        else:
            t = 3
        if nd["type"] != t:
            fail("node %d: type %d, expected %d" % (x, nd["type"], t))
    return nodes


def check_pol(path, arcs):
    data = open(path, "rb").read()
    flags, _, p = header(data, "POL")
    n = len(arcs)
    sides = [struct.unpack_from("<II", data, 48 + 8 * a) for a in range(n)]
    base = 48 + 8 * n
    polys = []
    expected = base + 64 * p
    seen = {}
    for k in range(p):
        e = struct.unpack_from("<4dIIIIdd", data, base + 64 * k)
        cnt, parts, outer, off = e[4], e[5], e[6], e[7]
        if off != expected:
            fail("polygon %d: list offset %d, expected %d" % (k, off, expected))
        entries = [struct.unpack_from("<BI", data, off + 5 * j) for j in range(cnt)]
        end = off + 5 * cnt
        if data[end:off + pad8(5 * cnt)] != b"\0" * (off + pad8(5 * cnt) - end):
            fail("polygon %d: padding not zero" % k)
        expected = off + pad8(5 * cnt)
        if cnt and not entries[-1][0] & 2:
            fail("polygon %d: last entry does not close a ring" % k)
        if parts != sum(1 for f, a in entries if f & 1):
            fail("polygon %d: outer-ring arc count %d" % (k, parts))
        if outer != sum(1 for f, a in entries if f & 3 == 3):
            fail("polygon %d: outer rings %d" % (k, outer))
        for f, a in entries:
            if a >= n:
                fail("polygon %d: arc %d beyond %d" % (k, a, n))
                continue
            side = 0 if f & 4 else 1
            if sides[a][side] != k:
                fail("polygon %d: arc %d (flags %d) but its sides are %r" % (k, a, f, sides[a]))
            seen[(a, side)] = seen.get((a, side), 0) + 1
        polys.append({"n": cnt})
    if expected != len(data):
        fail("polygon file: %d bytes, the layout ends at %d" % (len(data), expected))
    for a in range(n):
        for side in (0, 1):
            want = 0 if sides[a][side] >= 0xFFFFFFFE else 1
            # Outside a polygon of a file that is not wholly topological lies the universal
            # polygon, which does not list the arc.
            if sides[a][side] == 0 and not flags & 0x01:
                want = seen.get((a, side), 0)
            if seen.get((a, side), 0) != want:
                fail("arc %d side %d (polygon %d): %d list entries" % (a, side, sides[a][side], seen.get((a, side), 0)))
    return polys, sides


def records(path):
    return list(DBF(path, load=True))


def check_table(path, count, fields):
    if not os.path.exists(path):
        return
    recs = records(path)
    ids = [r["ID_GRAFIC"] for r in recs]
    if ids != sorted(ids):
        fail("%s: not ordered by ID_GRAFIC: %r" % (os.path.basename(path), ids))
    if set(ids) != set(range(count)):
        fail("%s: identifiers %r for %d elements" % (os.path.basename(path), sorted(set(ids)), count))
    for r in recs:
        i = r["ID_GRAFIC"]
        if i is None or i >= count:
            continue
        for name, value in fields(i).items():
            if name in r and r[name] is not None and r[name] != value and not (
                    isinstance(value, float) and abs(r[name] - value) < 2e-3):
                fail("%s: element %d %s = %r, expected %r" % (os.path.basename(path), i, name, r[name], value))


def main(base, items=()):
    arcs = check_arc(base + ".arc")
    nodes = check_nod(base + ".nod", arcs)
    extra = []
    for item in items:
        if item.startswith("arc="):
            a = arcs[int(item[4:])]
            extra.append("%d %d %r %r" % (a["ini"], a["fi"], a["pts"], a.get("z", [])))
        elif item == "nodes":
            extra += ["%d %d %r" % (i, nd["type"], nd["list"]) for i, nd in enumerate(nodes)]
        elif item.startswith("taula="):
            suffix, field = item[6:].split(":")
            extra.append(repr([(r["ID_GRAFIC"], r[field]) for r in records(base + suffix)]))
    check_table(base + "A.dbf", len(arcs), lambda i: {"N_VERTEXS": arcs[i]["n"], "NODE_INI": arcs[i]["ini"],
                                                      "NODE_FI": arcs[i]["fi"], "LONG_ARC": arcs[i]["len"]})
    check_table(base + "N.dbf", len(nodes), lambda i: {"ARCS_A_NOD": nodes[i]["n"], "TIPUS_NODE": nodes[i]["type"]})
    if os.path.exists(base + ".pol"):
        polys, _ = check_pol(base + ".pol", arcs)
        check_table(base + "P.dbf", len(polys), lambda i: {"N_ARCS": polys[i]["n"]})
    print("\n".join(problems + extra) if problems else "\n".join(["OK"] + extra))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2:]))
