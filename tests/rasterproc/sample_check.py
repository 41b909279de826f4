"""Independent checks of the row scan's raster samples at points.

gen DIR SEED: a random float raster over the test grid (raw rows of float32, north first, with an
ENVI header that GDAL reads) and random points (some inside the band of cell centres, where
bilinear interpolation needs no edge rule), written as points.txt for the test.
check DIR: the test's samples (ours.txt: nearest and bilinear value per point) against
gdallocationinfo -valonly -geoloc (nearest cell) and scipy.ndimage.map_coordinates(order=1) at the
pixel coordinates shifted by half a cell (bilinear); one line per check: name, OK or DIFF, points
that differ, points compared.
"""
import os
import random
import subprocess
import sys

COLS, ROWS, X0, Y0, CELL = 40, 30, 100.0, 200.0, 2.0


def gen(d, seed):
    import numpy as np

    rng = random.Random(seed)
    data = np.array([[rng.uniform(-50, 150) for _ in range(COLS)] for _ in range(ROWS)], dtype=np.float32)
    data.tofile(os.path.join(d, "ras.bin"))
    with open(os.path.join(d, "ras.hdr"), "w") as f:
        f.write("ENVI\nsamples = %d\nlines = %d\nbands = 1\nheader offset = 0\nfile type = ENVI Standard\n"
                "data type = 4\ninterleave = bsq\nbyte order = 0\n"
                "map info = {Arbitrary, 1, 1, %r, %r, %r, %r, 0}\n" % (COLS, ROWS, X0, Y0 + ROWS * CELL, CELL, CELL))
    with open(os.path.join(d, "points.txt"), "w") as f:
        for _ in range(60):
            # Inside the band of centres, away from cell edges.
            u = rng.uniform(0.55, COLS - 0.55)
            v = rng.uniform(0.55, ROWS - 0.55)
            if abs(u - round(u)) < 0.01:
                u += 0.02
            if abs(v - round(v)) < 0.01:
                v += 0.02
            f.write("%.17g %.17g\n" % (X0 + u * CELL, Y0 + (ROWS - v) * CELL))


def check(d):
    import numpy as np
    from scipy import ndimage

    pts = [tuple(map(float, l.split())) for l in open(os.path.join(d, "points.txt"))]
    ours = [tuple(map(float, l.split())) for l in open(os.path.join(d, "ours.txt"))]
    r = subprocess.run(["gdallocationinfo", "-valonly", "-geoloc", os.path.join(d, "ras.bin")],
                       input="".join("%.17g %.17g\n" % p for p in pts), capture_output=True, text=True, check=True)
    gdal = [float(t) for t in r.stdout.split()]
    bad = sum(1 for (n, _), g in zip(ours, gdal) if abs(n - g) > 1e-4 * max(1, abs(g)))
    print("nearest %s %d %d" % ("OK" if bad == 0 and len(gdal) == len(pts) else "DIFF", bad, len(gdal)))
    data = np.fromfile(os.path.join(d, "ras.bin"), dtype=np.float32).reshape(ROWS, COLS).astype(np.float64)
    rows = [ROWS - (y - Y0) / CELL - 0.5 for x, y in pts]
    cols = [(x - X0) / CELL - 0.5 for x, y in pts]
    ref = ndimage.map_coordinates(data, [rows, cols], order=1)
    bad = sum(1 for (_, b), s in zip(ours, ref) if abs(b - s) > 1e-6 * max(1, abs(s)))
    print("bilinear %s %d %d" % ("OK" if bad == 0 else "DIFF", bad, len(ref)))


if __name__ == "__main__":
    if sys.argv[1] == "gen":
        gen(sys.argv[2], int(sys.argv[3]))
    else:
        check(sys.argv[2])
