#!/usr/bin/python3
"""The raster of sde_bench.cpp's BM_ImportaRasterSDE assembled by numpy, run by hand.

One 8-bit band of n x n cells (2048 and 8192) served as tiles of 256 x 256 whose byte i is
(band id 30 + 5 row + 7 column + i) mod 256, each with a mask of valid pixels (all but the
first pixel of the tile, first pixel in the high bit): the tiles are made as the stand-in makes
them, then timed: placed into the band, the masks unpacked and applied (masked cells at a value
outside the band's range, the band widened to 16 bits as the import does when the values fill the
byte) and the rows written raw to a file.
"""
import os
import sys
import tempfile
import time

import numpy as np

T = 256


def tiles(n):
    nt = -(-n // T)
    base = np.arange(T * T, dtype=np.int64)
    out = {}
    mask = np.full(T * T // 8, 0xFF, dtype=np.uint8)
    mask[0] &= 0x7F
    for r in range(nt):
        for c in range(nt):
            out[(r, c)] = (((30 + 5 * r + 7 * c) + base) % 256).astype(np.uint8).tobytes(), mask.tobytes()
    return out


def assemble(n, ts, path):
    nt = -(-n // T)
    band = np.empty((nt * T, nt * T), dtype=np.uint8)
    valid = np.empty((nt * T, nt * T), dtype=bool)
    for (r, c), (data, mask) in ts.items():
        band[r * T:(r + 1) * T, c * T:(c + 1) * T] = np.frombuffer(data, dtype=np.uint8).reshape(T, T)
        bits = np.unpackbits(np.frombuffer(mask, dtype=np.uint8), bitorder="big").reshape(T, T)
        valid[r * T:(r + 1) * T, c * T:(c + 1) * T] = bits.astype(bool)
    out = np.where(valid[:n, :n], band[:n, :n].astype(np.int16), np.int16(-1))
    with open(path, "wb") as f:
        for row in out:
            f.write(row.astype("<i2").tobytes())


def main():
    sizes = [int(a) for a in sys.argv[1:]] or [2048, 8192]
    with tempfile.TemporaryDirectory() as d:
        for n in sizes:
            ts = tiles(n)
            t0 = time.perf_counter()
            assemble(n, ts, os.path.join(d, f"band_{n}.raw"))
            print(f"numpy assemble {n} x {n}: {1000 * (time.perf_counter() - t0):.0f} ms")


if __name__ == "__main__":
    main()
