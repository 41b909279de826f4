#!/usr/bin/python3
"""Label points against the parts they label, with GEOS (shapely) as the judge.

  check_label_points.py PARTS_FILE MIN_DISTANCE

PARTS_FILE: a line "P x y" gives a label point, then one line "R x y x y ..." per ring of its part,
the outer ring first. Prints "ok N" for N points that lie inside their part at MIN_DISTANCE or more
from its boundary, and one line "bad ..." for every other point.
"""

import sys

from shapely.geometry import Point, Polygon

parts = []
for line in open(sys.argv[1]):
    w = line.split()
    if not w:
        continue
    v = list(map(float, w[1:]))
    if w[0] == "P":
        parts.append([Point(v[0], v[1]), []])
    else:
        parts[-1][1].append(list(zip(v[0::2], v[1::2])))
least = float(sys.argv[2])
ok = 0
for p, rings in parts:
    s = Polygon(rings[0], rings[1:])
    d = s.boundary.distance(p)
    if s.contains(p) and d >= least:
        ok += 1
    else:
        print("bad %r %r contains %s distance %r" % (p.x, p.y, s.contains(p), d))
print("ok %d" % ok)
