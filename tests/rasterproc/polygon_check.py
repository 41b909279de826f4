"""Independent checks of the row scan's polygon fills and zonal statistics.

gen DIR SEED: random polygons over the test grid (one with a hole and an island polygon in the
hole, two sharing an edge, a triangle, a concave one), written as the text file polys.txt for the
test and as a polygon shapefile with the field ID by pyshp.
check DIR: gdal_rasterize (cell centre in polygon) against the byte rasters that the test wrote
with the centre walker (equal) and with the default walker (a superset), then the zonal class
counts and value lists that the test wrote against numpy over a zone raster made by gdal_rasterize -a ID; one line
per check: name, OK or DIFF, cells that differ, cells set.
"""
import math
import os
import random
import subprocess
import sys

COLS, ROWS, X0, Y0, CELL = 40, 30, 100.0, 200.0, 1.0


def valor(c, r):
    """The raster of the zonal statistics, also computed by the test."""
    return (c * 7 + r * 13) % 11


def fraction(rng):
    return rng.choice([rng.uniform(0.12, 0.38), rng.uniform(0.62, 0.88)])


def off_centre(rng, lo, hi):
    # Away from cell centres and edges, so that centre-in-polygon has one answer.
    return rng.randrange(int(lo), int(hi)) + fraction(rng)


def star(rng, cx, cy, rmin, rmax, n):
    ring = []
    for k in range(n):
        a = 2 * math.pi * k / n
        r = rng.uniform(rmin, rmax)
        # Random fractions away from the centre: an edge between two vertices symmetric about a
        # centre would run through it, where the tie rules of two rasterisers may differ.
        ring.append((math.floor(cx + r * math.cos(a)) + fraction(rng),
                     math.floor(cy + r * math.sin(a)) + fraction(rng)))
    return ring


def area(ring):
    return sum(x1 * y2 - x2 * y1 for (x1, y1), (x2, y2) in zip(ring, ring[1:] + ring[:1])) / 2


def oriented(ring, clockwise):
    if (area(ring) < 0) != clockwise:
        ring = ring[::-1]
    return ring + [ring[0]]


def figures(rng):
    polys = []
    # A polygon with a hole, and an island polygon inside the hole; it reaches past the west edge.
    outer = star(rng, X0 + 9, Y0 + 15, 9, 12, 9)
    hole = [(X0 + 5.3, Y0 + 11.2), (X0 + 13.7, Y0 + 11.3), (X0 + 13.8, Y0 + 19.7), (X0 + 5.2, Y0 + 19.8)]
    island = [(X0 + 7.3, Y0 + 13.2), (X0 + 11.7, Y0 + 13.3), (X0 + 9.2, Y0 + 17.8)]
    polys.append([oriented(outer, True), oriented(hole, False)])
    polys.append([oriented(island, True)])
    # Two polygons sharing an edge that runs between cell centres.
    y_a, y_b = off_centre(rng, Y0 + 2, Y0 + 6), off_centre(rng, Y0 + 22, Y0 + 27)
    xs = [off_centre(rng, X0 + 21, X0 + 24), off_centre(rng, X0 + 28, X0 + 31), off_centre(rng, X0 + 35, X0 + 39)]
    mid_top = off_centre(rng, X0 + 27, X0 + 32)
    a = [(xs[0], y_a), (xs[0], y_b), (mid_top, y_b), (xs[1], y_a)]
    b = [(xs[1], y_a), (mid_top, y_b), (xs[2] + 3.4, y_b), (xs[2], y_a)]
    polys.append([oriented(a, True)])
    polys.append([oriented(b, True)])
    # A triangle and a concave polygon in the north-east, past the north edge.
    polys.append([oriented([(X0 + 18.3, Y0 + 27.2), (X0 + 26.7, Y0 + 31.6), (X0 + 19.2, Y0 + 33.3)], True)])
    polys.append([oriented([(off_centre(rng, X0 + 12, X0 + 14), Y0 + 0.3), (X0 + 19.7, Y0 + 8.8),
                            (X0 + 16.2, Y0 + 3.3), (X0 + 12.2, Y0 - 1.7)], True)])
    return polys


def overlap(polys):
    from shapely.geometry import Polygon

    shapes = [Polygon(rings[0], rings[1:]) for rings in polys]
    # A star whose hole pokes out of it is drawn again too.
    if not all(sh.is_valid for sh in shapes):
        return True
    return any(shapes[i].intersection(shapes[j]).area > 1e-9
               for i in range(len(shapes)) for j in range(i + 1, len(shapes)))


def gen(d, seed):
    import shapefile

    rng = random.Random(seed)
    # Zones must not overlap: GDAL's zone raster gives a cell to one polygon only.
    while True:
        polys = figures(rng)
        if not overlap(polys):
            break
    with open(os.path.join(d, "polys.txt"), "w") as f:
        for rings in polys:
            f.write("G %d\n" % len(rings))
            for ring in rings:
                f.write("R %d\n" % len(ring))
                for x, y in ring:
                    f.write("%.17g %.17g\n" % (x, y))
    with shapefile.Writer(os.path.join(d, "polys"), shapeType=shapefile.POLYGON) as w:
        w.field("ID", "N")
        for i, rings in enumerate(polys):
            w.poly([[list(p) for p in ring] for ring in rings])
            w.record(i + 1)


def gdal(d, extra, out):
    out = os.path.join(d, out)
    args = ["gdal_rasterize", "-q", "-te", str(X0), str(Y0), str(X0 + COLS * CELL), str(Y0 + ROWS * CELL),
            "-ts", str(COLS), str(ROWS), "-ot", "Byte", "-of", "ENVI"] + extra
    subprocess.run(args + [os.path.join(d, "polys.shp"), out], check=True)
    with open(out, "rb") as f:
        return f.read()


def ours(d, name):
    with open(os.path.join(d, name + ".img"), "rb") as f:
        return f.read()


def report(name, bad, total):
    print("%s %s %d %d" % (name, "OK" if bad == 0 else "DIFF", bad, total))


def check(d):
    import numpy as np

    ref = gdal(d, ["-burn", "1"], "g.bin")
    centre, default = ours(d, "pol_c"), ours(d, "pol_d")
    report("centre", sum(1 for u, v in zip(centre, ref) if u != v), sum(ref))
    report("default_contains", sum(1 for u, v in zip(default, ref) if v == 1 and u == 0), sum(ref))
    zones = np.frombuffer(gdal(d, ["-a", "ID", "-init", "0"], "z.bin"), dtype=np.uint8).reshape(ROWS, COLS)
    vals = np.array([[valor(c, r) for c in range(COLS)] for r in range(ROWS)])
    expected = {}
    for z in np.unique(zones):
        if z == 0:
            continue
        u, n = np.unique(vals[zones == z], return_counts=True)
        for a, b in zip(u, n):
            expected[(int(z), int(a))] = int(b)
        # bincount gives the same counts
        bc = np.bincount(vals[zones == z], minlength=11)
        assert all(bc[int(a)] == b for a, b in zip(u, n))
    for name, f in (("zonal_classes", "zonal.txt"), ("zonal_value_lists", "zonal_v.txt")):
        got = {}
        for line in open(os.path.join(d, f)):
            z, v, n = line.split()
            got[(int(z), int(float(v)))] = int(n)
        bad = sum(1 for k in set(expected) | set(got) if expected.get(k) != got.get(k))
        report(name, bad, sum(expected.values()))


if __name__ == "__main__":
    if sys.argv[1] == "gen":
        gen(sys.argv[2], int(sys.argv[3]))
    else:
        check(sys.argv[2])
