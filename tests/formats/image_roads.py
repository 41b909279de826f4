#!/usr/bin/python3
"""Independent checks of resampled and contracted JPEG and PNG images, with numpy over the pixels
that djpeg (JPEG) and Pillow (PNG) decode.

    image_roads.py batch FILE          runs the commands of FILE, one a line, arguments by tabs
    image_roads.py png OUT W H MODE   writes a PNG made by Pillow (MODE: RGBA, RGB, L, P)
    image_roads.py check SRC OUT OPERATION [QUALITY]
        prints the largest difference between OUT and what OPERATION gives on SRC (for a JPEG
        output, coded strip by strip by cjpeg at QUALITY as the output was):
        nearest2 (cell centres of a grid of twice the cell), bilinear2 (the mean of each 2 x 2
        block), mean2 (the block mean rounded half away from zero), central2 (the south-west cell
        of the four central ones of each block), expand2 (every cell twice across and down),
        same (the source itself)."""
import io
import struct
import subprocess

import numpy as np
from PIL import Image

from craft_batch import executa


def es_jpeg(nom):
    return nom.lower().endswith((".jpg", ".jpeg"))


def franges(data):
    """The streams of a banded JPEG through its row index (tail, block, entries), or [data]."""
    cua = data[-32:]
    if len(data) < 64 or cua[:16] != b"\0" * 16 or cua[16:24] != b"IMG 1.0\0":
        return [data]
    bloc = struct.unpack("<I", cua[24:28])[0]
    w = struct.unpack("<I", data[bloc + 12:bloc + 16])[0]
    n = (len(data) - 32 - (bloc + 32)) // w
    offsets = [int.from_bytes(data[bloc + 32 + i * w:bloc + 32 + (i + 1) * w], "little") for i in range(n)]
    return [data[a:b] for a, b in zip(offsets, offsets[1:] + [bloc])]


def djpeg(stream):
    pnm = subprocess.run(["djpeg", "-pnm"], input=stream, check=True, capture_output=True).stdout
    a = np.asarray(Image.open(io.BytesIO(pnm))).astype(np.int64)
    return a if a.ndim == 3 else a[:, :, None]


def pixels(nom):
    if open(nom, "rb").read(3) == b"GIF":
        # Palette indices, as numbers.
        return np.asarray(Image.open(nom)).astype(np.int64)[:, :, None]
    if es_jpeg(nom):
        return np.concatenate([djpeg(f) for f in franges(open(nom, "rb").read())], axis=0)
    return np.asarray(Image.open(nom).convert("RGBA")).astype(np.int64)


def com_jpeg(esperat, nom, qualitat):
    """The expected pixels as the JPEG writer stores them: each strip of the output coded by cjpeg
    at the same quality and decoded by djpeg."""
    altures = [djpeg(f).shape[0] for f in franges(open(nom, "rb").read())]
    parts, fila = [], 0
    for h in altures:
        tros = np.clip(esperat[fila:fila + h], 0, 255).astype(np.uint8)
        fila += h
        im = Image.fromarray(tros[:, :, 0] if tros.shape[2] == 1 else tros)
        ppm = io.BytesIO()
        im.save(ppm, "PPM")
        codi = subprocess.run(["cjpeg", "-quality", qualitat], input=ppm.getvalue(), check=True,
                              capture_output=True).stdout
        parts.append(djpeg(codi))
    return np.concatenate(parts, axis=0)


def ordre(args):
    if args[0] == "png":
        nom, w, h, mode = args[1], int(args[2]), int(args[3]), args[4]
        y, x = np.mgrid[0:h, 0:w]
        rgba = np.stack([(x * 23 + y * 7) % 256, (x * 5 + y * 31) % 256, (x * y * 3) % 256,
                         np.where((x + y) % 3 == 0, 0, 200 + (x % 50))], axis=-1).astype(np.uint8)
        im = Image.fromarray(rgba, "RGBA")
        im = im.convert(mode) if mode != "RGBA" else im
        im.save(nom)
        return
    if args[0] == "gif":
        # Indices of a smooth pattern over a palette of n colours; transparency when given.
        nom, w, h, n = args[1], int(args[2]), int(args[3]), int(args[4])
        y, x = np.mgrid[0:h, 0:w]
        im = Image.fromarray(((x * 9 + y * 5) % n).astype(np.uint8), "P")
        im.putpalette([v for i in range(n) for v in ((i * 41) % 256, (i * 7) % 256, 255 - i)])
        extra = {"transparency": int(args[5])} if len(args) > 5 else {}
        im.save(nom, optimize=False, **extra)
        return
    if args[0] == "palette":
        # The palette and transparency Pillow reads.
        im = Image.open(args[1])
        print(bytes(im.getpalette()).hex(), im.info.get("transparency", -1))
        return
    font, sortida, operacio = pixels(args[1]), pixels(args[2]), args[3]
    h, w = font.shape[0] // 2 * 2, font.shape[1] // 2 * 2
    blocs = font[:h, :w].reshape(h // 2, 2, w // 2, 2, font.shape[2])
    if operacio == "same":
        esperat = font
    elif operacio == "nearest2":
        esperat = font[1:h:2, 1:w:2]
    elif operacio == "bilinear2":
        esperat = blocs.mean(axis=(1, 3))
    elif operacio == "mean2":
        esperat = np.floor(blocs.mean(axis=(1, 3)) + 0.5)
    elif operacio == "central2":
        esperat = blocs[:, 1, :, 0]
    elif operacio == "expand2":
        esperat = np.repeat(np.repeat(font, 2, axis=0), 2, axis=1)
    else:
        raise SystemExit("unknown operation " + operacio)
    if esperat.shape[2] != sortida.shape[2] and sortida.shape[2] == 4 and esperat.shape[2] == 1:
        esperat = np.concatenate([esperat] * 3 + [np.full_like(esperat, 255)], axis=2)
    if esperat.shape != sortida.shape:
        print("shape", esperat.shape, sortida.shape)
        return
    if es_jpeg(args[2]):
        esperat = com_jpeg(esperat, args[2], args[4])
    print(int(np.abs(esperat - sortida).max()))


if __name__ == "__main__":
    executa(ordre)
