#!/usr/bin/python3
"""The dissolve of polygon_building_bench.cpp (BM_Dissol) done by shapely, run by hand.

Grids of N x N unit cells (N = 100, 300, 1000); cell (i, j) (column i, row j) takes the class that
classe() mixes from the two numbers in 32-bit arithmetic, as the C++ benchmark does. Timed:
unary_union of the cells of each class, the ten classes one after another (the cells are made
beforehand). Printed per N: the time, the parts of the unions (cells joined along sides) and the
groups of cells joined along sides or at corners, which is the polygon count of the rebuilt layer
less the universal polygon.
"""
import sys
import time

from shapely.geometry import box
from shapely.ops import unary_union


def classe(i, j):
    h = ((i * 73856093) & 0xFFFFFFFF) ^ ((j * 19349663) & 0xFFFFFFFF)
    h ^= h >> 13
    h = (h * 0x5BD1E995) & 0xFFFFFFFF
    h ^= h >> 15
    return h % 10


def grups_per_cantonades(n):
    vist = bytearray(n * n)
    grups = 0
    for i in range(n):
        for j in range(n):
            if vist[i * n + j]:
                continue
            grups += 1
            c = classe(i, j)
            pila = [(i, j)]
            vist[i * n + j] = 1
            while pila:
                a, b = pila.pop()
                for x in (a - 1, a, a + 1):
                    for y in (b - 1, b, b + 1):
                        if 0 <= x < n and 0 <= y < n and not vist[x * n + y] and classe(x, y) == c:
                            vist[x * n + y] = 1
                            pila.append((x, y))
    return grups


def main():
    mides = [int(a) for a in sys.argv[1:]] or [100, 300, 1000]
    for n in mides:
        classes = [[] for _ in range(10)]
        for i in range(n):
            for j in range(n):
                classes[classe(i, j)].append(box(i, j, i + 1, j + 1))
        t = time.perf_counter()
        unions = [unary_union(c) for c in classes]
        temps = time.perf_counter() - t
        parts = sum(len(u.geoms) if hasattr(u, "geoms") else 1 for u in unions)
        print(f"N={n} cells={n * n} unary_union {temps * 1000:.1f} ms, {temps * 1e6 / (n * n):.2f} us/cell, "
              f"parts {parts}, groups through corners {grups_per_cantonades(n)}", flush=True)


if __name__ == "__main__":
    main()
