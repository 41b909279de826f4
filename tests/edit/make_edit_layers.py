#!/usr/bin/python3
"""Writes the arc layers of the editing tests: make_edit_layers.py FOLDER KIND BASE [K].

The vector files are composed with `struct` by the generator of tests/vector (its layouts are
described there); the tables are made by shapelib's dbfcreate and dbfadd; the ".rel" files are
Windows text files naming each table.

KIND "deu": 10 arcs and 7 nodes in two squares, a loop at a junction node, an isolated loop at a
node of type 2 and an arc over the top; a ".pol" of 6 polygons built on it and its table; K is the
height code of every arc (none when absent), or "m" for codes 2, -1 and 1 in turn, so that lists
per vertex and constant lists of different sizes sit side by side. KIND "bucle": 2 arcs, a loop at a node that holds two
arcs. KIND "deu_fe": "deu" whose isolated loop has the side 0xFFFFFFFE instead of polygon 5.
"""

import math
import os
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "vector"))
import make_vector_fixtures as mv  # noqa: E402


def crlf(text):
    return text.replace("\n", "\r\n").encode("cp1252")


def table(path, fields, rows):
    args = ["dbfcreate", path]
    for kind, name, width, dec in fields:
        args += [kind, name, str(width)] + ([str(dec)] if kind == "-n" else [])
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)
    for row in rows:
        subprocess.run(["dbfadd", path] + [str(v) for v in row], check=True, stdout=subprocess.DEVNULL)


def rel(path, dbf_name, cycled=None):
    text = "[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=4\nSubVersMetaDades=3\n[TAULA_PRINCIPAL]\nNomFitxer=%s\nIdGrafic=ID_GRAFIC\n" % dbf_name
    if cycled:
        text += "[OVERVIEW:ASPECTES_TECNICS]\nCiclat1=%s\n" % cycled
    with open(path, "wb") as f:
        f.write(crlf(text))


def heights_for(arcs, k, orig=None):
    if k is None:
        return None
    out = []
    for q, (pts, _, _) in enumerate(arcs):
        i = orig[q] if orig else q
        n = len(pts)
        kk = (2, -1, 1)[i % 3] if k == "m" else k
        if kk > 0:
            # Vertex j of arc i: 10 * (j + 1) + 100 * i, then +0.5, +0.25 for the further values.
            out.append((kk, [10.0 * (j + 1) + 100.0 * i + 0.25 * c for j in range(n) for c in range(kk)]))
        elif kk < 0:
            out.append((kk, [1000.0 + i + 0.5 * c for c in range(-kk)]))
        else:
            out.append((0, []))
    return out


def write_layer(folder, base, arcs, nodes, node_points, k, records_per_arc, polygons=None, names=None, orig=None):
    p = lambda suffix: os.path.join(folder, base + suffix)
    heights = heights_for(arcs, k, orig)
    with open(p(".arc"), "wb") as f:
        f.write(mv.arc_file(arcs, 0x10 if heights else 0, heights))
    with open(p(".nod"), "wb") as f:
        f.write(mv.node_file(nodes, node_points))
    rows = []
    for i, (pts, ini, fi) in enumerate(arcs):
        for r in range(records_per_arc.get(i, 1)):
            name = names[i] if names and i in names else "arc%d_%d" % (orig[i] if orig else i, r)
            rows.append([i, len(pts), ini, fi, "%.3f" % mv.length(pts), name])
    table(p("A.dbf"), [("-n", "ID_GRAFIC", 1, 0), ("-n", "N_VERTEXS", 3, 0), ("-n", "NODE_INI", 1, 0),
                       ("-n", "NODE_FI", 1, 0), ("-n", "LONG_ARC", 10, 3), ("-s", "NOM", 10, 0)], rows)
    table(p("N.dbf"), [("-n", "ID_GRAFIC", 1, 0), ("-n", "ARCS_A_NOD", 1, 0), ("-n", "TIPUS_NODE", 1, 0)],
          [[i, len(a), t] for i, (t, a) in enumerate(nodes)])
    rel(p("A.rel"), base + "A.dbf", base + ".pol" if polygons else None)
    rel(p("N.rel"), base + "N.dbf")
    if polygons:
        sides, polys = polygons
        everything = [q for pts, _, _ in arcs for q in pts]
        with open(p(".pol"), "wb") as f:
            f.write(mv.polygon_file(sides, polys, mv.envelope(everything), 0x01))
        width = len(str(max(len(e[5]) for e in polys)))
        table(p("P.dbf"), [("-n", "ID_GRAFIC", 1, 0), ("-n", "N_ARCS", width, 0), ("-s", "NOM", 8, 0)],
              [r for i, e in enumerate(polys) for r in [[i, len(e[5]), "pol%d" % i]] * (2 if i == 3 else 1)])
        rel(p("P.rel"), base + "P.dbf")


def ring_poly(arcs, entries, outer):
    pts = [q for f, a in entries for q in arcs[a][0]]
    n_outer = sum(1 for f, a in entries if f & 1)
    rings = sum(1 for f, a in entries if f & 3 == 3)
    return (mv.envelope(pts), n_outer, rings, 1.0, 1.0, entries)


def deu(folder, base, k, fe=False):
    N = [(0, 0), (10, 0), (10, 10), (0, 10), (20, 0), (20, 10), (40, 0)]
    arcs = [
        ([N[0], N[1]], 0, 1),
        ([N[1], N[2]], 1, 2),
        ([N[2], N[3]], 2, 3),
        ([N[3], (0, 7.5), (0, 5), (0, 2.5), N[0]], 3, 0),
        ([N[1], N[4]], 1, 4),
        ([N[4], N[5]], 4, 5),
        ([N[5], N[2]], 5, 2),
        ([N[6], (50, 0), (50, 5), N[6]], 6, 6),
        ([N[4], (25, -5), (15, -5), N[4]], 4, 4),
        ([N[3], (0, 20), (20, 20), N[5]], 3, 5),
    ]
    nodes = [(1, [0, 3]), (0, [0, 1, 4]), (0, [1, 2, 6]), (0, [2, 3, 9]), (0, [4, 5, 8]), (0, [5, 6, 9]), (2, [7])]
    sides = [(1, 0), (1, 2), (1, 3), (1, 0), (2, 0), (2, 0), (2, 3), (5, 0), (0, 4), (0, 3)]
    polys = [
        [(0, 0), (0, 4), (4, 8), (0, 5), (4, 9), (2, 3), (2, 7)],
        [(5, 3), (5, 2), (5, 1), (7, 0)],
        [(1, 1), (5, 6), (5, 5), (7, 4)],
        [(1, 2), (1, 9), (3, 6)],
        [(3, 8)],
        [(7, 7)],
    ]
    if fe:
        sides[7] = (0xFFFFFFFE, 0)
        polys = polys[:5]
    everything = [q for pts, _, _ in arcs for q in pts]
    records = [ring_poly(arcs, e, True) for e in polys]
    records[0] = (mv.envelope(everything), 0, 0, 1.0, 1.0, polys[0])
    write_layer(folder, base, arcs, nodes, N, k, {3: 2}, (sides, records))


def bucle(folder, base, k):
    N = [(0, 0), (10, 0)]
    arcs = [([N[0], N[1]], 0, 1), ([N[1], (15, 5), (5, 5), N[1]], 1, 1)]
    nodes = [(3, [0]), (0, [0, 1])]
    write_layer(folder, base, arcs, nodes, N, k, {})


def cadena(folder, base, k):
    """Arcs 0, 1 (digitised the other way), 2 through the pseudo-nodes 1 and 2 to the junction 3
    with the dangling arcs 3 and 4 and the loop 8-9 through the pseudo-node 9 (one record against
    two); the ring 5, 6, 7 through the pseudo-nodes 6, 7, 8. Polygon 1 inside the ring, 2 inside
    the loop. Arcs 0, 1, 2 carry the same name, as do 5 and 6."""
    N = [(0, 0), (10, 0), (20, 0), (30, 0), (30, 10), (40, 0), (0, 20), (10, 20), (5, 30), (35, -10)]
    arcs = [
        ([N[0], (5, 1), N[1]], 0, 1),
        ([N[2], (15, 1), N[1]], 2, 1),
        ([N[2], (22, 1), (25, 1), N[3]], 2, 3),
        ([N[3], N[4]], 3, 4),
        ([N[3], N[5]], 3, 5),
        ([N[6], N[7]], 6, 7),
        ([N[7], N[8]], 7, 8),
        ([N[8], N[6]], 8, 6),
        ([N[3], N[9]], 3, 9),
        ([N[9], (25, -10), N[3]], 9, 3),
    ]
    nodes = [(3, [0]), (1, [0, 1]), (1, [1, 2]), (0, [2, 3, 4, 8, 9]), (3, [3]), (3, [4]), (1, [5, 7]),
             (1, [5, 6]), (1, [6, 7]), (1, [8, 9])]
    sides = [(0, 0)] * 5 + [(1, 0)] * 3 + [(0, 2)] * 2
    polys = [
        [(0, 0), (4, 1), (0, 2), (0, 3), (4, 3), (0, 4), (4, 4), (4, 9), (4, 8), (4, 2), (0, 1), (6, 0),
         (0, 5), (0, 6), (2, 7)],
        [(5, 7), (5, 6), (7, 5)],
        [(1, 8), (3, 9)],
    ]
    everything = [q for pts, _, _ in arcs for q in pts]
    records = [ring_poly(arcs, e, True) for e in polys]
    records[0] = (mv.envelope(everything), 0, 0, 1.0, 1.0, polys[0])
    names = {0: "riu", 1: "riu", 2: "riu", 5: "anella", 6: "anella", 7: "altra", 8: "bucle", 9: "bucle"}
    write_layer(folder, base, arcs, nodes, N, k, {9: 2}, (sides, records), names)


def without_arc(arcs, nodes, node_points, records_per_arc, i):
    """The layer as it stands once arc i is removed: its nodes lose it (a node left without arcs
    goes), every greater node and arc number drops by one, and a node whose list changed takes the
    type its remaining arcs give it."""
    loop = lambda a: arcs[a][1] == arcs[a][2]
    lists = [[a for a in l if a != i] for _, l in nodes]
    keep = [m for m in range(len(nodes)) if lists[m]]
    num = {m: q for q, m in enumerate(keep)}
    new_nodes = []
    for m in keep:
        t, l = nodes[m][0], lists[m]
        if len(l) != len(nodes[m][1]):
            if len(l) == 1:
                t = 2 if loop(l[0]) else 3
            elif len(l) == 2:
                t = 0 if loop(l[0]) or loop(l[1]) else 1
        new_nodes.append((t, [a - (a > i) for a in l]))
    orig = [j for j in range(len(arcs)) if j != i]
    new_arcs = [(arcs[j][0], num[arcs[j][1]], num[arcs[j][2]]) for j in orig]
    per_arc = {q: records_per_arc[j] for q, j in enumerate(orig) if j in records_per_arc}
    return new_arcs, new_nodes, [node_points[m] for m in keep], per_arc, orig


def layer_arcs(kind):
    """Arcs, nodes and node points of a layer kind, without polygons."""
    got = {}

    def grab(folder, base, arcs, nodes, node_points, k, records_per_arc, polygons=None, names=None, orig=None):
        got.update(arcs=arcs, nodes=nodes, points=node_points, records=records_per_arc)

    global write_layer
    real, write_layer = write_layer, grab
    try:
        {"deu": deu, "bucle": bucle}[kind](None, None, None)
    finally:
        write_layer = real
    return got


if __name__ == "__main__":
    folder, kind, base = sys.argv[1:4]
    k = None
    if len(sys.argv) > 4:
        k = "m" if sys.argv[4] == "m" else int(sys.argv[4])
    if kind == "deu":
        deu(folder, base, k)
    elif kind == "deu_fe":
        deu(folder, base, k, True)
    elif kind == "cadena":
        cadena(folder, base, k)
    elif "-sense" in kind:
        # KIND-senseI: the layer KIND without polygons, once arc I is removed.
        source, i = kind.split("-sense")
        g = layer_arcs(source)
        arcs, nodes, points, per_arc, orig = without_arc(g["arcs"], g["nodes"], g["points"], g["records"], int(i))
        write_layer(folder, base, arcs, nodes, points, k, per_arc, orig=orig)
    elif kind == "bucle-nopol" or kind == "deu-nopol":
        g = layer_arcs(kind.split("-")[0])
        write_layer(folder, base, g["arcs"], g["nodes"], g["points"], k, g["records"])
    elif kind == "bucle":
        bucle(folder, base, k)
    else:
        sys.exit("unknown kind " + kind)
