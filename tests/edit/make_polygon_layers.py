#!/usr/bin/python3
"""Writes the topological polygon layers of the polygon-editing tests: make_polygon_layers.py FOLDER KIND BASE.

The vector files come from the `struct` generator of tests/vector through make_edit_layers.py;
the polygon table is made by shapelib's dbfcreate and dbfadd with a numeric field POBLACIO.

KIND "graella": a 2 x 2 grid of 10 x 10 squares (polygons 1 SW, 2 SE, 3 NW, 4 NE; polygon 1 has
two table records; "graella-sense1": the same without the records of polygon 1). KIND "forat": a 30 x 30 square (polygon 1) with a 10 x 10 hole filled by the
island polygon 2, each ring one closed arc.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_edit_layers as me  # noqa: E402

mv = me.mv


def polygon_records(arcs, lists, measures):
    out = []
    for entries, (perimeter, area) in zip(lists, measures):
        pts = [q for f, a in entries for q in arcs[a][0]]
        env = mv.envelope(pts)
        out.append((env, sum(1 for f, a in entries if f & 1), sum(1 for f, a in entries if f & 3 == 3),
                    perimeter, area, entries))
    return out


def write(folder, base, arcs, nodes, points, sides, lists, measures, rows, flags):
    me.write_layer(folder, base, arcs, nodes, points, None, {})
    p = lambda suffix: os.path.join(folder, base + suffix)
    polys = polygon_records(arcs, lists, measures)
    everything = [q for pts, _, _ in arcs for q in pts]
    polys[0] = (mv.envelope(everything),) + polys[0][1:]
    with open(p(".pol"), "wb") as f:
        f.write(mv.polygon_file(sides, polys, mv.envelope(everything), flags))
    os.remove(p("A.dbf"))
    me.table(p("A.dbf"), [("-n", "ID_GRAFIC", 2, 0), ("-n", "N_VERTEXS", 3, 0), ("-n", "NODE_INI", 2, 0),
                          ("-n", "NODE_FI", 2, 0), ("-n", "LONG_ARC", 10, 3), ("-s", "NOM", 10, 0)],
             [[i, len(pts), ini, fi, "%.3f" % mv.length(pts), "arc%d" % i] for i, (pts, ini, fi) in enumerate(arcs)])
    me.table(p("P.dbf"), [("-n", "ID_GRAFIC", 2, 0), ("-n", "N_ARCS", 2, 0), ("-n", "POBLACIO", 10, 2),
                          ("-s", "NOM", 8, 0)], rows)
    me.rel(p("P.rel"), base + "P.dbf")
    me.rel(p("A.rel"), base + "A.dbf", base + ".pol")


def graella(folder, base, sense1=False):
    N = [(0, 0), (10, 0), (20, 0), (0, 10), (10, 10), (20, 10), (0, 20), (10, 20), (20, 20)]
    ends = [(0, 1), (1, 2), (3, 4), (4, 5), (6, 7), (7, 8), (0, 3), (3, 6), (1, 4), (4, 7), (2, 5), (5, 8)]
    arcs = [([N[a], N[b]], a, b) for a, b in ends]
    nodes = [(1, [0, 6]), (0, [0, 1, 8]), (1, [1, 10]), (0, [2, 6, 7]), (0, [2, 3, 8, 9]), (0, [3, 10, 11]),
             (1, [4, 7]), (0, [4, 5, 9]), (1, [5, 11])]
    sides = [(1, 0), (2, 0), (3, 1), (4, 2), (0, 3), (0, 4), (0, 1), (0, 3), (1, 2), (3, 4), (2, 0), (4, 0)]
    lists = [
        [(0, 0), (0, 1), (0, 10), (0, 11), (4, 5), (4, 4), (4, 7), (6, 6)],
        [(1, 6), (1, 2), (5, 8), (7, 0)],
        [(1, 8), (1, 3), (5, 10), (7, 1)],
        [(1, 7), (1, 4), (5, 9), (7, 2)],
        [(1, 9), (1, 5), (5, 11), (7, 3)],
    ]
    measures = [(0.0, 0.0)] + [(40.0, 100.0)] * 4
    rows = [[0, 8, 0, "mar"], [1, 4, 1000, "sw_a"], [1, 4, 500, "sw_b"], [2, 4, 200, "se"], [3, 4, 300, "nw"],
            [4, 4, 400, "ne"]]
    if sense1:
        rows = [r for r in rows if r[0] != 1]
    write(folder, base, arcs, nodes, N, sides, lists, measures, rows, 0x01)


def forat(folder, base):
    outer = [(0, 0), (0, 30), (30, 30), (30, 0), (0, 0)]
    inner = [(10, 10), (10, 20), (20, 20), (20, 10), (10, 10)]
    arcs = [(outer, 0, 0), (inner, 1, 1)]
    nodes = [(2, [0]), (2, [1])]
    sides = [(0, 1), (1, 2)]
    lists = [[(6, 0)], [(3, 0), (6, 1)], [(3, 1)]]
    measures = [(0.0, 0.0), (160.0, 800.0), (40.0, 100.0)]
    rows = [[0, 1, 0, "mar"], [1, 2, 800, "terra"], [2, 1, 100, "illa"]]
    write(folder, base, arcs, nodes, [outer[0], inner[0]], sides, lists, measures, rows, 0x09)


if __name__ == "__main__":
    folder, kind, base = sys.argv[1:4]
    if kind == "graella-sense1":
        graella(folder, base, True)
    else:
        {"graella": graella, "forat": forat}[kind](folder, base)
