#!/usr/bin/env python3
"""Writes the BMP files of other makers that the DIB reader is compared on (13 x 7 pixels), with
ImageMagick's convert, netpbm and Pillow, into the folder given (default: this one).
    /usr/bin/python3 tests/data/dib/make_files.py [FOLDER]"""
import os, subprocess, sys, tempfile
from PIL import Image

out = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__)))
work = tempfile.mkdtemp()
os.chdir(work)
im = Image.new("RGB", (13, 7))
for y in range(7):
    for x in range(13):
        im.putpixel((x, y), ((x * 37) % 256, (y * 51) % 256, ((x + y) * 23) % 256))
im.save("src.ppm")
im.convert("1").save("bw.pbm")
c = "/usr/bin/convert"
subprocess.run([c, "src.ppm", "-type", "TrueColor", "BMP3:t24.bmp"], check=True)
subprocess.run([c, "src.ppm", "-colors", "40", "-type", "Palette", "BMP3:p8.bmp"], check=True)
subprocess.run([c, "src.ppm", "-colors", "40", "-type", "Palette", "-compress", "RLE", "BMP3:r8.bmp"], check=True)
subprocess.run([c, "src.ppm", "-colors", "5", "BMP2:os2.bmp"], check=True)
for bpp in (1, 4, 8, 24):
    src = "bw.pbm" if bpp == 1 else "src.ppm"
    if bpp in (4, 8):
        subprocess.run("pnmquant 12 src.ppm > q.ppm", shell=True, check=True, stderr=subprocess.DEVNULL)
        src = "q.ppm"
    subprocess.run("ppmtobmp -bpp %d %s > n%d.bmp" % (bpp, src, bpp), shell=True, check=True,
                   stderr=subprocess.DEVNULL)
subprocess.run("pnmquant 12 src.ppm | ppmtobmp -os2 -bpp 8 > nos2.bmp", shell=True, check=True,
               stderr=subprocess.DEVNULL)
for n in ("t24", "p8", "r8", "os2", "n1", "n4", "n8", "n24", "nos2"):
    os.replace(n + ".bmp", os.path.join(out, n + ".bmp"))
