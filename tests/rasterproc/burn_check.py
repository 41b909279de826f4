"""Independent checks of the row scan's burnt rasters.

gen DIR SEED: random points and polylines over the test grid (coordinates kept away from cell
edges), written as the text file coords.txt for the test and as shapefiles with pyshp.
check DIR: burns the shapefiles with gdal_rasterize on the same grid and compares them, and a
reference walker of the centre rule (and the cells of the line ends for the nodes), with the byte
rasters that the test wrote; one line per check: name, OK or DIFF, cells that differ, cells set.
"""
import math
import os
import random
import subprocess
import sys


COLS, ROWS, X0, Y0, CELL = 40, 30, 100.0, 200.0, 1.0


def coord(rng, lo, hi, margin):
    """A coordinate in [lo, hi) whose fraction of a cell lies in [margin, 1 - margin]."""
    c = rng.randrange(int(lo), int(hi))
    return c + rng.uniform(margin, 1 - margin)


def gen(d, seed):
    import shapefile

    rng = random.Random(seed)
    points = [(coord(rng, X0 - 3, X0 + COLS + 3, 0.1), coord(rng, Y0 - 3, Y0 + ROWS + 3, 0.1)) for _ in range(80)]
    lines = []
    for _ in range(12):
        n = rng.randrange(2, 7)
        lines.append([(coord(rng, X0 - 4, X0 + COLS + 4, 0.35), coord(rng, Y0 - 4, Y0 + ROWS + 4, 0.35))
                      for _ in range(n)])
    cx, cy = X0 + 20, Y0 + 15
    ring = []
    for k in range(7):
        a = 2 * math.pi * k / 7
        r = rng.uniform(6, 13)
        ring.append((math.floor(cx + r * math.cos(a)) + rng.uniform(0.35, 0.65),
                     math.floor(cy + r * math.sin(a)) + rng.uniform(0.35, 0.65)))
    ring.append(ring[0])
    with open(os.path.join(d, "coords.txt"), "w") as f:
        for x, y in points:
            f.write("P %.17g %.17g\n" % (x, y))
        for tipus, ls in (("L", lines), ("R", [ring])):
            for l in ls:
                f.write("%s %d\n" % (tipus, len(l)))
                for x, y in l:
                    f.write("%.17g %.17g\n" % (x, y))
    with shapefile.Writer(os.path.join(d, "points"), shapeType=shapefile.POINT) as w:
        w.field("ID", "N")
        for i, (x, y) in enumerate(points):
            w.point(x, y)
            w.record(i)
    # The ring goes with the lines: one run of gdal_rasterize serves both.
    with shapefile.Writer(os.path.join(d, "lines"), shapeType=shapefile.POLYLINE) as w:
        w.field("ID", "N")
        for i, l in enumerate(lines + [ring]):
            w.line([[list(p) for p in l]])
            w.record(i)


# Rasters are bytes objects of ROWS x COLS cells, row 0 first.
def gdal(d, shp, all_touched):
    out = os.path.join(d, shp + ("_at" if all_touched else "") + ".bin")
    args = ["gdal_rasterize", "-q", "-burn", "1", "-te", str(X0), str(Y0), str(X0 + COLS * CELL), str(Y0 + ROWS * CELL),
            "-ts", str(COLS), str(ROWS), "-ot", "Byte", "-of", "ENVI"]
    if all_touched:
        args.append("-at")
    subprocess.run(args + [os.path.join(d, shp + ".shp"), out], check=True)
    with open(out, "rb") as f:
        return f.read()


def ours(d, name):
    with open(os.path.join(d, name + ".img"), "rb") as f:
        return f.read()


def col(x):
    return int(math.floor((x - X0) / CELL))


def walker(lines, every_touched):
    """The centre rule: per row, the cell under the centre line of each steep segment that reaches
    it, the cells of a flat segment whose centre lies in its span over the row, and the cells of
    the vertices. With every_touched all segments are flat and take every cell of their span."""
    r = bytearray(ROWS * COLS)
    for row in range(ROWS):
        yb = Y0 + (ROWS - row - 1) * CELL
        yt, yc = yb + CELL, yb + CELL / 2
        for l in lines:
            for (ax, ay), (bx, by) in zip(l, l[1:]):
                if max(ay, by) <= yb or min(ay, by) >= yt:
                    continue
                (wx, wy), (ex, ey) = sorted([(ax, ay), (bx, by)])
                dx, dy = ex - wx, ey - wy
                if abs(dy) >= dx and not every_touched:
                    if min(wy, ey) <= yc <= max(wy, ey):
                        x = wx + (yc - wy) * dx / dy
                        if X0 <= x < X0 + COLS * CELL:
                            r[row * COLS + col(x)] = 1
                    continue
                m = dy / dx
                xa, xb = sorted([wx + (yb - wy) / m, wx + (yt - wy) / m]) if dy else (wx, ex)
                lo, hi = min(max(xa, wx), ex), min(max(xb, wx), ex)
                c0, c1 = col(lo), col(hi)
                if not every_touched:
                    if X0 + (c0 + 0.5) * CELL < lo:
                        c0 += 1
                    if not X0 + (c1 + 0.5) * CELL < hi:
                        c1 -= 1
                for c in range(max(c0, 0), min(c1, COLS - 1) + 1):
                    r[row * COLS + c] = 1
            for x, y in l:
                if yb <= y < yt and X0 <= x < X0 + COLS * CELL:
                    r[row * COLS + col(x)] = 1
    return bytes(r)


def read_lines(d, kind):
    out, cur = [], None
    for t in open(os.path.join(d, "coords.txt")):
        p = t.split()
        if p[0] in ("P", "L", "R"):
            cur = None
            if p[0] == kind:
                cur = []
                out.append(cur)
        elif cur is not None:
            cur.append((float(p[0]), float(p[1])))
    return out


def cells_of_points(points):
    r = bytearray(ROWS * COLS)
    for x, y in points:
        c, row = col(x), ROWS - 1 - int(math.floor((y - Y0) / CELL))
        if 0 <= c < COLS and 0 <= row < ROWS:
            r[row * COLS + c] = 1
    return bytes(r)


def union(a, b):
    return bytes(max(u, v) for u, v in zip(a, b))


def report(name, a, b, subset=False):
    if subset:
        bad = sum(1 for u, v in zip(a, b) if u == 1 and v == 0)
    else:
        bad = sum(1 for u, v in zip(a, b) if u != v)
    print("%s %s %d %d" % (name, "OK" if bad == 0 else "DIFF", bad, sum(a)))


def check(d):
    lines, ring = read_lines(d, "L"), read_lines(d, "R")
    report("points", ours(d, "pts"), gdal(d, "points", False))
    ends = [p for l in lines for p in (l[0], l[-1])]
    report("nodes", ours(d, "nod"), cells_of_points(ends))
    lines_at = gdal(d, "lines", True)
    ring_at = ours(d, "rng_at")
    report("lines_all_touched", union(ours(d, "lin_at"), ring_at), lines_at)
    report("vec_all_touched", union(ours(d, "vec_at"), ring_at), lines_at)
    report("ring_all_touched", ring_at, walker(ring, True))
    report("lines_subset", union(ours(d, "lin"), ours(d, "rng")), lines_at, subset=True)
    report("lines_walker", ours(d, "lin"), walker(lines, False))
    report("lines_at_walker", ours(d, "lin_at"), walker(lines, True))
    report("ring_walker", ours(d, "rng"), walker(ring, False))


if __name__ == "__main__":
    if sys.argv[1] == "gen":
        gen(sys.argv[2], int(sys.argv[3]))
    else:
        check(sys.argv[2])
