#!/usr/bin/python3
"""Random points against polygons given as rings, with GEOS (shapely) as the judge.

  points_in_polygons.py RINGS_FILE

RINGS_FILE: a line "P k" starts polygon k, then one line "R x y x y ..." per ring, the first ring
the outer one and the others its holes. Prints one line per point: "x y k near", with k the
polygon that contains the point (0 for none) and near 1 when the point lies within 1e-3 of a ring.
Points come from a fixed seed; a fifth of them lie at the height of a horizontal edge.
"""

import random
import sys

from shapely.geometry import Point, Polygon

polys = []
cur = None
for line in open(sys.argv[1]):
    w = line.split()
    if not w:
        continue
    if w[0] == "P":
        cur = [int(w[1]), []]
        polys.append(cur)
    else:
        v = list(map(float, w[1:]))
        cur[1].append(list(zip(v[0::2], v[1::2])))
shapes = [(k, Polygon(r[0], r[1:])) for k, r in polys]
xs = [x for _, s in shapes for x, _ in s.exterior.coords]
ys = [y for _, s in shapes for _, y in s.exterior.coords]
heights = sorted(set(a[1] for _, r in polys for ring in r for a, b in zip(ring, ring[1:]) if a[1] == b[1]))
rnd = random.Random(7)
x0, x1, y0, y1 = min(xs) - 5, max(xs) + 5, min(ys) - 5, max(ys) + 5
for i in range(600):
    x = rnd.uniform(x0, x1)
    y = rnd.choice(heights) if heights and i % 5 == 0 else rnd.uniform(y0, y1)
    p = Point(x, y)
    k = 0
    near = 0
    for kk, s in shapes:
        if s.exterior.distance(p) < 1e-3 or any(h.distance(p) < 1e-3 for h in s.interiors):
            near = 1
        if s.contains(p):
            k = kk
    print("%r %r %d %d" % (x, y, k, near))
