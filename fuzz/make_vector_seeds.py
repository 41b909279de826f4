#!/usr/bin/python3
"""Writes the seeds of the fuzz target `vector_bin` into FOLDER (normally fuzz/seeds/vector_bin).

The binary vector files are composed by the tests' own generator of the format
(tests/vector/make_vector_fixtures.py). Each seed is framed as the target reads its input: the
kind (0 points, 1 nodes, 2 arcs, 3 polygons), the layer file's length (u32, little-endian), the
layer file, then the companion file (the arcs of nodes and polygons, the nodes of arcs).

Usage: /usr/bin/python3 fuzz/make_vector_seeds.py FOLDER
"""

import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "vector"))
import make_vector_fixtures as g  # noqa: E402


def seed(kind, layer, companion=b""):
    return bytes([kind]) + struct.pack("<I", len(layer)) + layer + companion


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    square = [(0.0, 0.0), (10.0, 0.0), (10.0, 10.0), (0.0, 10.0), (0.0, 0.0)]
    env = g.envelope(square)
    arcs = g.arc_file([(square, 0, 0)])
    nodes = g.node_file([(2, [0])], [square[0]])
    polygons = g.polygon_file(
        [(0, 1)],
        [(env, 0xFFFFFFFF, 0, 40.0, 100.0, [(0x02 | 0x04, 0)]), (env, 1, 1, 40.0, 100.0, [(0x01 | 0x02, 0)])],
        env,
    )
    a0 = [(0.0, 0.0), (5.0, 5.0)]
    a1 = [(5.0, 5.0), (10.0, 0.0), (12.0, 1.0)]
    arcs3d = g.arc_file([(a0, 0, 1), (a1, 1, 2)], 0x10, [(1, [1.0, 2.0]), (-1, [7.0])])
    nodes3 = g.node_file([(3, [0]), (1, [0, 1]), (3, [1])], [(0.0, 0.0), (5.0, 5.0), (12.0, 1.0)], 0x01)
    seeds = {
        "punts": seed(0, g.point_file([(1.0, 2.0), (3.0, 4.0)])),
        "punts_3d": seed(0, g.point_file([(1.0, 2.0)], 0x10, [(2, [4.0, 9.0])])),
        "arcs_nodes": seed(2, arcs, nodes),
        "arcs_3d": seed(2, arcs3d, nodes3),
        "nodes": seed(1, nodes3, arcs3d),
        "poligons": seed(3, polygons, arcs),
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
