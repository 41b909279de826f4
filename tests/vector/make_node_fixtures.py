#!/usr/bin/python3
"""Writes arc layers and the node files expected for them into the folder given as the only argument.

For each case NAME: NAME.arc holds the arcs with the node numbers that node building must give
them, NAME.nod the node file it must write, and NAME.txt "merge" or "separate". The nodes are
found here from the arc ends alone: the ends are taken arc by arc (first end, then last end); with
merging they are ordered by x then y keeping that order among equal points, and each run of equal
points is one node; without merging every end is a node. A node lists its distinct arcs in the
order of its ends; its type is 0 for three or more ends, 1 for two ends of two arcs, 2 for two
ends of one arc, 3 for one end. The files are composed with the `struct` layouts of
make_vector_fixtures.py.
"""

import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_vector_fixtures import MISSING, arc_file, node_file  # noqa: E402


def build(arcs, merge, heights=None):
    ends = []
    for i, pts in enumerate(arcs):
        ends.append((pts[0], i, 0))
        ends.append((pts[-1], i, 1))
    if merge:
        ends = sorted(ends, key=lambda e: e[0])  # sorted() is stable
    runs = []
    for e in ends:
        if merge and runs and runs[-1][0][0] == e[0]:
            runs[-1].append(e)
        else:
            runs.append([e])
    ini = [None] * len(arcs)
    fi = [None] * len(arcs)
    nodes = []
    points = []
    for number, run in enumerate(runs):
        listed = []
        for point, arc, end in run:
            if arc not in listed:
                listed.append(arc)
            if end == 0:
                ini[arc] = number
            else:
                fi[arc] = number
        if len(run) >= 3:
            kind = 0
        elif len(run) == 2:
            kind = 1 if len(listed) == 2 else 2
        else:
            kind = 3
        nodes.append((kind, listed))
        points.append(run[0][0])
    arc_bytes = arc_file([(pts, ini[i], fi[i]) for i, pts in enumerate(arcs)], 0x10 if heights else 0, heights)
    node_bytes = node_file(nodes, points, 0x01 if merge else 0) if nodes else None
    return arc_bytes, node_bytes


def random_arcs(seed, n):
    rnd = random.Random(seed)
    # Few distinct end points so that many ends meet; some arcs closed on themselves.
    grid = [(float(rnd.randint(0, 5)), float(rnd.randint(0, 5))) for _ in range(8)]
    arcs = []
    for _ in range(n):
        a = rnd.choice(grid)
        b = a if rnd.random() < 0.15 else rnd.choice(grid)
        middle = [(rnd.uniform(-9, 9), rnd.uniform(-9, 9)) for _ in range(rnd.randint(0, 3))]
        arcs.append([a] + middle + [b])
    return arcs


def main():
    out = sys.argv[1]
    shared = [[(0.0, 0.0), (5.0, 5.0)], [(5.0, 5.0), (10.0, 0.0)]]
    closed = [[(0.0, 0.0), (10.0, 0.0), (10.0, 10.0), (0.0, 10.0), (0.0, 0.0)]]
    three = [[(0.0, 0.0), (5.0, 5.0)], [(5.0, 5.0), (10.0, 0.0)], [(5.0, 5.0), (5.0, 7.0), (5.0, 10.0)]]
    # An arc listed among ends of one point through both of its ends, beside others.
    loop = [[(1.0, 1.0), (3.0, 4.0), (1.0, 1.0)], [(1.0, 1.0), (-2.0, 0.5)], [(-2.0, 0.5), (1.0, 1.0)]]
    # A chain of arcs with heights: one a vertex with a gap, one list for all, none, two a vertex.
    chain = [
        [(0.0, 0.0), (1.0, 0.0), (2.0, 0.0)],
        [(2.0, 0.0), (2.0, 1.0), (2.0, 2.0), (2.0, 3.0)],
        [(2.0, 3.0), (4.0, 3.0)],
        [(4.0, 3.0), (4.0, 5.0)],
    ]
    chain_heights = [(1, [5.0, MISSING, 7.0]), (-1, [10.0]), (0, []), (2, [1.0, 2.0, 3.0, 4.0])]
    cases = {
        "shared": (shared, True),
        "closed": (closed, True),
        "three": (three, True),
        "separate": (three, False),
        "loop": (loop, True),
        "random": (random_arcs(61, 40), True),
        "heights": (chain, True, chain_heights),
    }
    for name, (arcs, merge, *heights) in cases.items():
        arc_bytes, node_bytes = build(arcs, merge, *heights)
        with open(os.path.join(out, name + ".arc"), "wb") as f:
            f.write(arc_bytes)
        with open(os.path.join(out, name + ".nod"), "wb") as f:
            f.write(node_bytes)
        with open(os.path.join(out, name + ".txt"), "w") as f:
            f.write("merge" if merge else "separate")


if __name__ == "__main__":
    main()
