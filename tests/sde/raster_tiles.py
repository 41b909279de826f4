"""Rasters of the SDE raster import tests, made and checked with numpy.

gen DIR W H TW TH BITS NBANDS SEED MASKED EMPTY
    Makes NBANDS bands of H x W cells (BITS 8: uint8, 16: uint16 filling 0 to 65535) cut into
    tiles of TH x TW, and writes each tile as the server sends it into DIR/tiles: "b_r_c.dat"
    (rows of TW values, little-endian) and, for the tiles listed in MASKED ("b:r:c,..."), "b_r_c.msk"
    (TH rows of ceil(TW / 8) bytes, first pixel in the high bit). EMPTY ("b:r:c" or "-") is a tile
    without pixels. The whole arrays go to DIR/band_b.npy and DIR/valid_b.npy.

check DIR STEM TW TH BAND,X0,Y0,NX,NY,BITS,NODATA,ONLY_TILE ...
    For each band given, reads "STEM_BAND.img" with numpy.fromfile as NY x NX values of BITS bits
    (32: int32) and compares it with the cells [Y0:Y0+NY, X0:X0+NX] of the band assembled from its
    tiles (cells outside the raster, or outside ONLY_TILE "r:c" ("-" for none), are 0 or, with a
    mask, NODATA; masked cells are NODATA; NODATA "-" for none). Prints "ok" or what differs.
"""
import os
import sys

import numpy as np


def tile_set(text):
    if text in ("", "-"):
        return set()
    return {tuple(int(v) for v in t.split(":")) for t in text.split(",")}


def gen(d, W, H, TW, TH, bits, nbands, seed, masked, empty):
    rng = np.random.default_rng(seed)
    os.makedirs(os.path.join(d, "tiles"), exist_ok=True)
    dtype = np.uint8 if bits == 8 else np.dtype("<u2")
    nr, nc = -(-H // TH), -(-W // TW)
    M = -(-TW // 8)
    for b in range(nbands):
        full = rng.integers(0, 256 if bits == 8 else 65536, size=(nr * TH, nc * TW), endpoint=False)
        if bits == 16:
            full[0, 0], full[0, 1] = 0, 65535
        full = full.astype(dtype)
        valid = np.ones(full.shape, dtype=bool)
        for (tb, r, c) in masked:
            if tb != b:
                continue
            v = rng.random((TH, TW)) > 0.3
            v[0, 0] = False
            valid[r * TH:(r + 1) * TH, c * TW:(c + 1) * TW] = v
        for r in range(nr):
            for c in range(nc):
                base = os.path.join(d, "tiles", f"{b}_{r}_{c}")
                if (b, r, c) in empty:
                    open(base + ".dat", "wb").close()
                    valid[r * TH:(r + 1) * TH, c * TW:(c + 1) * TW] = False
                    continue
                full[r * TH:(r + 1) * TH, c * TW:(c + 1) * TW].tofile(base + ".dat")
                if (b, r, c) in masked:
                    v = valid[r * TH:(r + 1) * TH, c * TW:(c + 1) * TW]
                    rows = np.packbits(v, axis=1, bitorder="big")
                    assert rows.shape == (TH, M)
                    rows.tofile(base + ".msk")
        np.save(os.path.join(d, f"band_{b}.npy"), full)
        np.save(os.path.join(d, f"valid_{b}.npy"), valid)
    print("ok")


def check(d, stem, b, x0, y0, nx, ny, bits, nodata, only_tile, TW, TH):
    full = np.load(os.path.join(d, f"band_{b}.npy")).astype(np.int64)
    valid = np.load(os.path.join(d, f"valid_{b}.npy"))
    has_mask = nodata != "-"
    if only_tile:
        r, c = only_tile
        keep = np.zeros(full.shape, dtype=bool)
        keep[r * TH:(r + 1) * TH, c * TW:(c + 1) * TW] = True
        full = np.where(keep, full, 0)
        valid = valid & keep
    # The band over the asked cells: outside the tiles nothing was received.
    want = np.zeros((ny, nx), dtype=np.int64)
    ok = np.zeros((ny, nx), dtype=bool)
    for yy in range(ny):
        for xx in range(nx):
            y, x = y0 + yy, x0 + xx
            if 0 <= y < full.shape[0] and 0 <= x < full.shape[1]:
                want[yy, xx] = full[y, x]
                ok[yy, xx] = valid[y, x]
    if has_mask:
        want = np.where(ok, want, int(nodata))
    dtype = {8: np.uint8, 16: np.dtype("<u2"), 32: np.dtype("<i4")}[bits]
    name = f"{stem}_{b}.img"
    got = np.fromfile(name, dtype=dtype)
    if got.size != nx * ny:
        return f"band {b}: size {got.size} != {nx * ny}"
    got = got.reshape(ny, nx).astype(np.int64)
    if not np.array_equal(got, want):
        bad = np.argwhere(got != want)
        y, x = bad[0]
        return f"band {b}: {len(bad)} cells differ, first at row {y} column {x}: {got[y, x]} != {want[y, x]}"
    return None


def main():
    a = sys.argv[1:]
    if a[0] == "gen":
        gen(a[1], int(a[2]), int(a[3]), int(a[4]), int(a[5]), int(a[6]), int(a[7]), int(a[8]),
            tile_set(a[9]), tile_set(a[10]))
    else:
        TW, TH = int(a[3]), int(a[4])
        errors = []
        for banda in a[5:]:
            b, x0, y0, nx, ny, bits, nodata, only = banda.split(",")
            only = tuple(int(v) for v in only.split(":")) if only != "-" else None
            e = check(a[1], a[2], int(b), int(x0), int(y0), int(nx), int(ny), int(bits), nodata, only, TW, TH)
            if e:
                errors.append(e)
        print("\n".join(errors) if errors else "ok")

if __name__ == "__main__":
    main()
