#!/usr/bin/python3
"""Random small arc layers for the crossing tests: crossing_layers.py FOLDER BASE N.

For each seed S from 1 to N writes BASE<S>.arc and BASE<S>.nod (a few nodes, open arcs and loops between them, random interior
vertices) and prints what shapely's brute force says of each test:
  S V arc vertex found   the segments meeting at that vertex
  S S arc segment found  that segment
A contact of a tested segment counts unless it is the shared vertex of two neighbouring segments
of the same arc (the closing vertex of a loop included in the vertex test of its last vertex and
in the segment test), or, for the vertex test, a vertex-on-vertex contact with another segment at
an allowed point: the arc's far end vertices (both for an interior vertex; none at a loop's end).
"""

import os
import random
import sys

from shapely.geometry import LineString, Point

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "vector"))
import make_vector_fixtures as mv  # noqa: E402


def layer(seed):
    rnd = random.Random(seed)
    nodes = [(rnd.uniform(0, 100), rnd.uniform(0, 100)) for _ in range(rnd.randint(3, 7))]
    arcs = []
    for _ in range(rnd.randint(3, 7)):
        a, b = rnd.randrange(len(nodes)), rnd.randrange(len(nodes))
        inner = rnd.randint(2, 3) if a == b else rnd.randint(0, 3)
        ca, cb = nodes[a], nodes[b]
        pts = [ca]
        for j in range(inner):
            t = (j + 1) / (inner + 1)
            pts.append((ca[0] + t * (cb[0] - ca[0]) + rnd.uniform(-6, 6),
                        ca[1] + t * (cb[1] - ca[1]) + rnd.uniform(-6, 6)))
        pts.append(cb)
        arcs.append((pts, a, b))
    lists = [[i for i, (_, a, b) in enumerate(arcs) if n in (a, b)] for n in range(len(nodes))]
    keep = [n for n in range(len(nodes)) if lists[n]]
    num = {n: q for q, n in enumerate(keep)}
    arcs = [(p, num[a], num[b]) for p, a, b in arcs]
    loop = lambda i: arcs[i][1] == arcs[i][2]
    node_recs = []
    for n in keep:
        l = lists[n]
        if len(l) == 1:
            t = 2 if loop(l[0]) else 3
        elif len(l) == 2:
            t = 0 if loop(l[0]) or loop(l[1]) else 1
        else:
            t = 0
        node_recs.append((t, l))
    return arcs, node_recs, [nodes[n] for n in keep]


def kind(t, s):
    g, h = LineString(t), LineString(s)
    if not g.intersects(h):
        return 0, None
    x = g.intersection(h)
    if x.length > 0:
        return 1, None
    if x.geom_type == "Point" and tuple(x.coords[0]) in (t[0], t[1]) and tuple(x.coords[0]) in (s[0], s[1]):
        return 2, tuple(x.coords[0])
    return 3, None


def near(p, q):
    return q is not None and abs(p[0] - q[0]) <= 1e-5 and abs(p[1] - q[1]) <= 1e-5


def vertex_found(arcs, a, i):
    pts = arcs[a][0]
    n = len(pts)
    closed = arcs[a][1] == arcs[a][2]
    if i == 0:
        tested = [(0, {1})]
        allowed = [] if closed else [pts[-1]]
    elif i == n - 1:
        tested = [(n - 2, {n - 3, 0} if pts[0] == pts[-1] else {n - 3})]
        allowed = [] if closed else [pts[0]]
    else:
        tested = [(i - 1, {i - 2, i}), (i, {i - 1, i + 1})]
        allowed = [pts[0], pts[-1]]
    for k, (q, _, _) in enumerate(arcs):
        for s in range(len(q) - 1):
            for ts, adjacent in tested:
                if k == a and s == ts:
                    continue
                c, p = kind(pts[ts:ts + 2], q[s:s + 2])
                if c == 0:
                    continue
                if k == a and s in adjacent:
                    if c == 1:
                        return 1
                    continue
                if c == 2 and any(near(p, x) for x in allowed):
                    continue
                return 1
    return 0


def segment_found(arcs, a, i):
    pts = arcs[a][0]
    n = len(pts)
    closed = pts[0] == pts[-1]
    for k, (q, _, _) in enumerate(arcs):
        for s in range(len(q) - 1):
            if k == a and s == i:
                continue
            c, _ = kind(pts[i:i + 2], q[s:s + 2])
            if c == 0:
                continue
            if k == a:
                beside = s in (i - 1, i + 1) or (closed and {s, i} == {0, n - 2})
                if beside and c == 2:
                    continue
                return 1
            if c != 2:
                return 1
    return 0


def main(folder, base, seeds):
    for seed in seeds:
        write(folder, "%s%d" % (base, seed), seed)


def write(folder, base, seed):
    arcs, nodes, points = layer(seed)
    with open(os.path.join(folder, base + ".arc"), "wb") as f:
        f.write(mv.arc_file(arcs))
    with open(os.path.join(folder, base + ".nod"), "wb") as f:
        f.write(mv.node_file(nodes, points))
    for a, (pts, _, _) in enumerate(arcs):
        for i in range(len(pts)):
            print(seed, "V", a, i, vertex_found(arcs, a, i))
        for i in range(len(pts) - 1):
            print(seed, "S", a, i, segment_found(arcs, a, i))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], range(1, int(sys.argv[3]) + 1))
