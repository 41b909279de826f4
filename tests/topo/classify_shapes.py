#!/usr/bin/python3
"""Expected classes of rings and rectangles against one polygon, by GEOS (shapely).

  classify_shapes.py POLYGON SHAPES

POLYGON: "x y x y ..." (one ring). SHAPES: one line a shape, "R x y x y ..." a ring or
"B xmin xmax ymin ymax" a rectangle. Prints one class a line: for a ring, its line within the
polygon 1, disjoint from it 0, crossing or touching its boundary 2; for a rectangle, within 1,
disjoint 0, containing the polygon 3, else 2.
"""

import sys

from shapely.geometry import LineString, Polygon, box

v = list(map(float, open(sys.argv[1]).read().split()))
p = Polygon(list(zip(v[0::2], v[1::2])))
for line in open(sys.argv[2]):
    w = line.split()
    if not w:
        continue
    c = list(map(float, w[1:]))
    if w[0] == "R":
        s = LineString(list(zip(c[0::2], c[1::2])))
        print(1 if s.within(p) else 0 if s.disjoint(p) else 2)
    else:
        r = box(c[0], c[2], c[1], c[3])
        print(1 if r.within(p) else 0 if r.disjoint(p) else 3 if r.contains(p) else 2)
