#!/usr/bin/python3
"""GIF fixtures for the GIF tests, made and read by independent tools (Pillow, gifsicle).

Commands, one a line in a batch file (fields separated by tabs):
  make OUT W H NCOLOURS [interlace] [transparency=I] [comment] [local] [twogce]
      a GIF of a fixed pattern written by Pillow (local: the table is moved into the image
      descriptor by gifsicle; twogce: a second graphic-control extension added by hand)
  dump GIF      OUT.idx (Pillow's indices), OUT.pal (its palette, 3 bytes an entry) and
                OUT.txt (the transparency index or -1)
"""
import struct
import subprocess

from PIL import Image

from craft_batch import executa


def pattern(w, h, n):
    return bytes(((x * 7 + y * 13 + (x * y) // 3) % n) for y in range(h) for x in range(w))


def make(out, w, h, n, *opts):
    im = Image.frombytes("P", (w, h), pattern(w, h, n))
    pal = []
    for i in range(n):
        pal += [(i * 37) % 256, (i * 91 + 5) % 256, (255 - i * 11) % 256]
    im.putpalette(pal)
    kw = {"optimize": False}
    for o in opts:
        if o == "interlace":
            kw["interlace"] = True
        elif o.startswith("transparency="):
            kw["transparency"] = int(o.split("=")[1])
        elif o == "comment":
            kw["comment"] = b"made for the GIF tests " * 20
    entrellacat = kw.pop("interlace", False)
    im.save(out, "GIF", interlace=False, **kw)
    if entrellacat:
        # Pillow does not interlace small images; gifsicle does.
        subprocess.run(["gifsicle", "--batch", "-i", out], check=True)
    if "local" in opts or "both" in opts:
        # The global table moved into the image descriptor; "both" leaves a global table of
        # other colours in front of it.
        data = bytearray(open(out, "rb").read())
        mida = 3 * (2 << (data[10] & 7))
        taula = bytes(data[13:13 + mida])
        bits = data[10] & 7
        resta = data[13 + mida:]
        if "both" in opts:
            cap = bytes(data[:13]) + bytes(255 - b for b in taula)
        else:
            data[10] &= 0x70
            cap = bytes(data[:13])
        pos = resta.index(b"\x2c")
        desc = bytearray(resta[pos:pos + 10])
        desc[9] |= 0x80 | bits
        open(out, "wb").write(cap + bytes(resta[:pos]) + bytes(desc) + taula + bytes(resta[pos + 10:]))
    if "twogce" in opts:
        data = open(out, "rb").read()
        pos = data.index(b"\x2c", 13 + 3 * (2 << (data[10] & 7)) if data[10] & 0x80 else 13)
        gce1 = b"\x21\xf9\x04\x01\x00\x00\x01\x00"
        gce2 = b"\x21\xf9\x04\x01\x00\x00\x03\x00"
        open(out, "wb").write(data[:pos] + gce1 + gce2 + data[pos:])


def dump(gif, out):
    im = Image.open(gif)
    open(out + ".idx", "wb").write(im.tobytes())
    pal = im.getpalette() or []
    open(out + ".pal", "wb").write(bytes(pal))
    t = im.info.get("transparency", -1)
    open(out + ".txt", "w").write("%d %d %d %s\n" % (t, im.size[0], im.size[1], im.info.get("version", b"").decode()))


def ordre(args):
    if args[0] == "make":
        make(args[1], int(args[2]), int(args[3]), int(args[4]), *args[5:])
    elif args[0] == "dump":
        dump(args[1], args[2])
    else:
        raise SystemExit("unknown command " + args[0])


if __name__ == "__main__":
    executa(ordre)
