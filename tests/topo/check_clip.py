#!/usr/bin/python3
"""The total length of a lines-to-arcs result against GEOS (shapely): the input lines of a ".vec"
text intersected with the polygon of a clipping ".vec" (its rings by the even-odd rule).

  check_clip.py LINES.vec CLIP.vec RESULT.arc

Prints "ours L" and "geos L"; the result file may be missing (an empty clip).
"""

import os
import struct
import sys

from shapely.geometry import LineString, MultiLineString, Polygon
from shapely.ops import unary_union


def elements(name):
    out, cur, left = [], None, 0
    for line in open(name, encoding="latin-1"):
        w = line.split()
        if not w:
            continue
        if left == 0:
            n = int(w[-1])
            if n == 0:
                break
            cur, left = [], n
            out.append(cur)
        else:
            cur.append((float(w[0]), float(w[1])))
            left -= 1
    return out


lines = MultiLineString([l for l in elements(sys.argv[1]) if len(l) > 1])
clip = None
for ring in elements(sys.argv[2]):
    p = Polygon(ring)
    clip = p if clip is None else clip.symmetric_difference(p)
ours = 0.0
if os.path.exists(sys.argv[3]):
    data = open(sys.argv[3], "rb").read()
    count, = struct.unpack_from("<I", data, 40)
    for k in range(count):
        r = struct.unpack_from("<4dIIIId", data, 48 + 56 * k)
        n, offset = r[4], r[5]
        pts = struct.unpack_from("<%dd" % (2 * n), data, offset)
        ours += LineString(list(zip(pts[0::2], pts[1::2]))).length
print("ours %.9f" % ours)
print("geos %.9f" % lines.intersection(clip).length)
