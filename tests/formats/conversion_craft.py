#!/usr/bin/python3
"""Images for the JPEG conversion tests, made and read by Pillow and numpy.

    conversion_craft.py bmp OUT W H          24-bit BMP of a colour pattern, and OUT.ppm with its pixels
    conversion_craft.py gif OUT W H [T]      palette GIF of 12 colours (T: index T transparent), and OUT.ppm
    conversion_craft.py ppm IN OUT           any image Pillow reads as an RGB PPM
    conversion_craft.py same A B             exits 1 unless Pillow decodes both to the same RGB pixels
    conversion_craft.py gifinfo IN           "version transparency size" of a GIF
    conversion_craft.py indexs IN            the palette indices of a GIF, comma-separated
    conversion_craft.py batch FILE           the commands of FILE, one a line, arguments split by tabs
"""
import sys

import numpy as np
from PIL import Image

from craft_batch import executa


def patro(w, h):
    y, x = np.mgrid[0:h, 0:w]
    rgb = np.stack([(x * 255) // max(w - 1, 1), (y * 255) // max(h - 1, 1), ((x + y) * 37) % 256], axis=-1)
    return rgb.astype(np.uint8)


def ordre(args):
    c = args[0]
    if c == "bmp":
        out, w, h = args[1], int(args[2]), int(args[3])
        im = Image.fromarray(patro(w, h), "RGB")
        im.save(out, "BMP")
        im.save(out + ".ppm", "PPM")
    elif c == "gif":
        out, w, h = args[1], int(args[2]), int(args[3])
        idx = ((np.arange(w)[None, :] // 3 + np.arange(h)[:, None] // 2) % 12).astype(np.uint8)
        im = Image.fromarray(idx, "P")
        pal = []
        for i in range(12):
            pal += [(i * 20) % 256, (255 - i * 17) % 256, (i * 53) % 256]
        im.putpalette(pal)
        kw = {}
        if len(args) > 4:
            kw["transparency"] = int(args[4])
        im.save(out, "GIF", **kw)
        Image.open(out).convert("RGB").save(out + ".ppm", "PPM")
    elif c == "ppm":
        Image.open(args[1]).convert("RGB").save(args[2], "PPM")
    elif c == "same":
        a = np.asarray(Image.open(args[1]).convert("RGB"))
        b = np.asarray(Image.open(args[2]).convert("RGB"))
        if a.shape != b.shape:
            sys.exit("shapes %s %s" % (a.shape, b.shape))
        n = int((a != b).any(axis=-1).sum())
        if n:
            sys.exit("%d pixels differ" % n)
    elif c == "gifinfo":
        im = Image.open(args[1])
        data = open(args[1], "rb").read()
        t = im.info.get("transparency")
        print(data[:6].decode(), "none" if t is None else t, "%dx%d" % im.size)
    elif c == "indexs":
        print(",".join(str(v) for v in Image.open(args[1]).getdata()))
    else:
        sys.exit("unknown command " + c)


if __name__ == "__main__":
    executa(ordre)
