#!/usr/bin/python3
"""The data of transfer_bench.cpp (same generator and seeds) related by shapely and scipy, run by hand.

Points in polygons: STRtree over the 10,000 unit squares, each point's candidates tested with the
prepared polygon (contains or touches, the boundary counting as inside). Nearest points: cKDTree of
the receptors, each donor's nearest receptor within a distance of 1. Sizes: 1,000,000 points and a
quarter and a half of them, as the C++ benchmark.
"""
import sys
import time

from scipy.spatial import cKDTree
from shapely.geometry import Point, box
from shapely.prepared import prep
from shapely.strtree import STRtree

import numpy as np


def points(n, size, seed):
    x = seed
    out = np.empty((n, 2))
    mask = (1 << 64) - 1
    for i in range(n):
        x = (x * 6364136223846793005 + 1442695040888963407) & mask
        a = (x >> 11) / 9007199254740992.0
        x = (x * 6364136223846793005 + 1442695040888963407) & mask
        b = (x >> 11) / 9007199254740992.0
        out[i] = (a * size, b * size)
    return out


def points_in_polygons(n):
    squares = [box(k % 100, k // 100, k % 100 + 1, k // 100 + 1) for k in range(10000)]
    prepared = {id(s): prep(s) for s in squares}
    tree = STRtree(squares)
    pts = points(n, 100, 1)
    t = time.perf_counter()
    found = 0
    for x, y in pts:
        p = Point(x, y)
        for s in tree.query(p):
            if prepared[id(s)].intersects(p):
                found += 1
    return time.perf_counter() - t, found


def nearest_points(n):
    donors = points(n, 1000, 2)
    receptors = points(n, 1000, 3)
    t = time.perf_counter()
    tree = cKDTree(receptors)
    d, j = tree.query(donors, k=1, distance_upper_bound=1.0)
    found = int(np.count_nonzero(np.isfinite(d)))
    return time.perf_counter() - t, found


def main():
    for divisor in (4, 2, 1):
        n = 1000000 // divisor
        s, f = points_in_polygons(n)
        print(f"shapely STRtree, {n} points in 10000 polygons: {s * 1000:.0f} ms, {f} pairs")
        s, f = nearest_points(n)
        print(f"scipy cKDTree, {n} donors to {n} receptors: {s * 1000:.0f} ms, {f} related")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
