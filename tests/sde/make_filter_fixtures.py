#!/usr/bin/python3
"""Writes the local layers that become SDE filters into the folder given as the only argument,
composed with `struct` by the vector-file generator of tests/vector (never by the library).

  pts.pnt, CAPS.PNT: three points; empty.pnt: none; short.pnt: a count of 5 over 2 points;
  l3.arc: three arcs of 2, 5 and 4 vertices; cut.arc: the same cut inside the vertices of its
  last arc;
  rings.vec: an outer ring and an island as two lines; open.vec: a line that is no ring;
  island.pol: one polygon with an island on island.arc (two rings);
  sq.pol: one square polygon on sq.arc; flat.pol: a ring of 3 vertices on flat.arc, which the
  server refuses as a polygon; both with the "P.rel" that names their arc file.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "vector"))
from make_vector_fixtures import arc_file, envelope, point_file, polygon_file  # noqa: E402


def rel(name, arcs):
    with open(name, "w", newline="\r\n") as f:
        f.write("[VERSIO]\nVers=4\nSubVers=3\nVersMetaDades=5\nSubVersMetaDades=0\n[OVERVIEW:ASPECTES_TECNICS]\nArcSource=%s\n" % arcs)


def ring_layer(out, base, ring):
    files = {base + ".arc": arc_file([(ring, 0, 0)])}
    env = envelope(ring)
    files[base + ".pol"] = polygon_file(
        [(0, 1)],
        [(env, 0xFFFFFFFF, 0, 0.0, 0.0, [(0x02 | 0x04, 0)]), (env, 1, 1, 0.0, 0.0, [(0x01 | 0x02, 0)])],
        env,
    )
    rel(os.path.join(out, base + "P.rel"), base + ".arc")
    return files


def main():
    out = sys.argv[1]
    points = [(1.0, 2.0), (3.0, 4.0), (5.0, 6.0)]
    files = {"pts.pnt": point_file(points), "CAPS.PNT": point_file(points)}
    files["empty.pnt"] = point_file([(0.0, 0.0)])[:40] + b"\0" * 8
    files["short.pnt"] = point_file(points[:2])[:40] + (5).to_bytes(4, "little") + point_file(points[:2])[44:]
    a = [(0.0, 0.0), (1.0, 0.0)]
    b = [(1.0, 0.0), (2.0, 1.0), (3.0, 0.0), (4.0, 1.0), (5.0, 0.0)]
    c = [(5.0, 0.0), (5.0, 1.0), (6.0, 1.0), (6.0, 2.0)]
    files["l3.arc"] = arc_file([(a, 0, 1), (b, 1, 2), (c, 2, 3)])
    files["cut.arc"] = files["l3.arc"][:48 + 3 * 56 + 16 * 9]
    outer = [(0.0, 0.0), (10.0, 0.0), (10.0, 10.0), (0.0, 10.0), (0.0, 0.0)]
    inner = [(4.0, 4.0), (4.0, 6.0), (6.0, 6.0), (6.0, 4.0), (4.0, 4.0)]
    files["island.arc"] = arc_file([(outer, 0, 0), (inner, 1, 1)])
    env = envelope(outer)
    files["island.pol"] = polygon_file(
        [(0, 1), (1, 0)],
        [(env, 0xFFFFFFFF, 0, 0.0, 0.0, [(0x02 | 0x04, 0)]),
         (env, 2, 1, 0.0, 0.0, [(0x01 | 0x02, 0), (0x02 | 0x04, 1)])],
        env,
    )
    rel(os.path.join(out, "islandP.rel"), "island.arc")
    files.update(ring_layer(out, "sq", [(0.0, 0.0), (10.0, 0.0), (10.0, 10.0), (0.0, 10.0), (0.0, 0.0)]))
    files.update(ring_layer(out, "flat", [(0.0, 0.0), (10.0, 5.0), (0.0, 0.0)]))
    def vec(lines):
        text = ""
        for i, line in enumerate(lines):
            text += "%d %d\r\n" % (i + 1, len(line)) + "".join("%r %r\r\n" % p for p in line)
        return (text + "0 0\r\n").encode("ascii")

    files["rings.vec"] = vec([[(0.0, 0.0), (9.0, 0.0), (9.0, 9.0), (0.0, 9.0), (0.0, 0.0)],
                              [(3.0, 3.0), (6.0, 3.0), (6.0, 6.0), (3.0, 3.0)]])
    files["open.vec"] = vec([[(0.0, 0.0), (4.0, 1.0), (8.0, -2.0)]])
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
