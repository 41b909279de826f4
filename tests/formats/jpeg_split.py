#!/usr/bin/python3
"""Splits a banded JPEG file through its row index, on its own reading of the layout: the 32-byte
tail (16 zero bytes, "IMG 1.0\\0", u32 block offset, u32 0), the block ("IMG 1.0\\0", u32 type 2,
u32 entry width, u32 rows, u32 rows per strip, u32 next, u32 reserved, then the entries).

    jpeg_split.py FILE PREFIX

writes PREFIX.N.jpg for each strip and PREFIX.raw with the pixels djpeg decodes from the strips
one after another (PNM payload), and prints "width rows per_strip offset..." on one line."""
import struct
import subprocess
import sys


def main():
    fitxer, prefix = sys.argv[1], sys.argv[2]
    data = open(fitxer, "rb").read()
    cua = data[-32:]
    assert cua[:16] == b"\0" * 16 and cua[16:24] == b"IMG 1.0\0", "no tail"
    bloc, zero = struct.unpack("<II", cua[24:32])
    assert zero == 0
    cap = data[bloc:bloc + 32]
    assert cap[:8] == b"IMG 1.0\0"
    tipus, w, files, per, seguent, _ = struct.unpack("<6I", cap[8:32])
    assert tipus == 2 and seguent == 0
    n = (len(data) - 32 - (bloc + 32)) // w
    offsets = [int.from_bytes(data[bloc + 32 + i * w:bloc + 32 + (i + 1) * w], "little") for i in range(n)]
    fins = offsets[1:] + [bloc]
    pixels = b""
    for i, (a, b) in enumerate(zip(offsets, fins)):
        nom = "%s.%d.jpg" % (prefix, i)
        open(nom, "wb").write(data[a:b])
        pnm = subprocess.run(["djpeg", "-pnm", nom], check=True, capture_output=True).stdout
        # P5/P6 header: magic, width, height, maxval, one whitespace byte.
        camps, pos = [], 0
        while len(camps) < 4:
            while pnm[pos:pos + 1].isspace():
                pos += 1
            inici = pos
            while not pnm[pos:pos + 1].isspace():
                pos += 1
            camps.append(pnm[inici:pos])
        pixels += pnm[pos + 1:]
    open(prefix + ".raw", "wb").write(pixels)
    print(w, files, per, " ".join(str(o) for o in offsets))


if __name__ == "__main__":
    main()
