"""Independent height ranges and vertex values of arcs over the test grid (8 x 8 cells of 1 at
the origin, byte value 10 r + c with r counted from the north, no data at row 6 column 6).

line_heights_check.py ARCS: ARCS holds one arc a line, "x y z" triples; -1e300 is a missing
height. Prints one line an arc: the highest and lowest height of the line inside the grid (the
vertices inside it and the line's heights at the cell centres it passes, taken on its
axis-parallel segments, -2.9e301 and 2.9e301 when it has none), then the raster values of the
cells of its vertices after the first, sorted.
"""
import sys

import numpy as np

N = 8
MISSING = -1e300
ras = np.add.outer(10 * np.arange(N), np.arange(N)).astype(float)
ras[6, 6] = np.nan


def inside(x, y):
    return 0 <= x < N and 0 <= y < N


def heights(p):
    zs = [z for x, y, z in p if inside(x, y) and z != MISSING]
    for (xa, ya, za), (xb, yb, zb) in zip(p, p[1:]):
        if za == MISSING or zb == MISSING:
            continue
        if ya == yb and 0 <= ya < N:
            c = np.arange(N) + 0.5
            c = c[(c >= min(xa, xb)) & (c <= max(xa, xb))]
            zs += list(np.interp(c, sorted([xa, xb]), [za, zb] if xa < xb else [zb, za]))
        elif xa == xb and 0 <= xa < N:
            c = np.arange(N) + 0.5
            c = c[(c >= min(ya, yb)) & (c <= max(ya, yb))]
            zs += list(np.interp(c, sorted([ya, yb]), [za, zb] if ya < yb else [zb, za]))
    return (max(zs), min(zs)) if zs else (-2.9e301, 2.9e301)


for line in open(sys.argv[1]):
    v = [float(t) for t in line.split()]
    p = list(zip(v[0::3], v[1::3], v[2::3]))
    hi, lo = heights(p)
    vals = [ras[int(np.floor(N - y)), int(np.floor(x))] for x, y, z in p[1:] if inside(x, y)]
    print(" ".join("%.17g" % t for t in [hi, lo] + sorted(t for t in vals if not np.isnan(t))))
