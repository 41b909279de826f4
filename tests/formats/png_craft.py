"""PNG fixtures for the image-adapter tests, written by this script's own encoder so that every
colour type, bit depth, tRNS form, pHYs and Adam7 interlacing can be had, and Pillow's reading of
them: "rows" writes Pillow's decoding as the 8-bit rows the PNG reader must deliver (grey and
alpha for grey images, RGBA otherwise; 16-bit samples by their high byte).

  png_craft.py make OUT COLOUR DEPTH WIDTH HEIGHT [interlace] [trns] [phys=X,Y,UNIT]
  png_craft.py rows PNG OUT
  png_craft.py idat PNG OUT  (the decompressed length at the end of each IDAT)
  png_craft.py ihdr PNG DEPTH [WIDTH HEIGHT]  (another bit depth and size in the IHDR, CRC fixed)
"""
import struct
import sys
import zlib

CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def pack_row(pixels, depth):
    if depth == 16:
        return b"".join(struct.pack(">H", s) for p in pixels for s in p)
    if depth == 8:
        return bytes(s for p in pixels for s in p)
    out, acc, bits = bytearray(), 0, 0
    for p in pixels:
        for s in p:
            acc = (acc << depth) | s
            bits += depth
            if bits == 8:
                out.append(acc)
                acc, bits = 0, 0
    if bits:
        out.append(acc << (8 - bits))
    return bytes(out)


def samples(colour, depth, width, height):
    top = (1 << depth) - 1
    if colour == 3:
        top = min(top, 5)  # a palette of six entries
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            v = [(x * 37 + y * 101 + c * 53 + (x * y * 7)) % (min(top, 255) + 1) for c in range(CHANNELS[colour])]
            if depth == 16:
                v = [s * 256 + (255 - s) for s in v]  # high and low bytes differ
            row.append(tuple(v))
        rows.append(row)
    return rows


def make(out, colour, depth, width, height, options):
    rows = samples(colour, depth, width, height)
    interlace = 1 if "interlace" in options else 0
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace))
    if colour == 3:
        palette = [(10, 20, 30), (200, 100, 50), (0, 255, 0), (255, 255, 255), (1, 2, 3), (90, 80, 70)]
        palette = palette[: 1 << depth]
        data += chunk(b"PLTE", bytes(c for e in palette for c in e))
    if "trns" in options:
        if colour == 3:
            data += chunk(b"tRNS", bytes([255, 0, 128, 64][: 1 << depth]))
        elif colour == 0:
            data += chunk(b"tRNS", struct.pack(">H", rows[0][1][0]))
        elif colour == 2:
            data += chunk(b"tRNS", struct.pack(">HHH", *rows[0][1]))
    for o in options:
        if o.startswith("phys="):
            x, y, unit = (int(v) for v in o[5:].split(","))
            data += chunk(b"pHYs", struct.pack(">IIB", x, y, unit))
    raw = bytearray()
    if interlace:
        for x0, y0, dx, dy in ADAM7:
            for y in range(y0, height, dy):
                pixels = [rows[y][x] for x in range(x0, width, dx)]
                if pixels:
                    raw += b"\x00" + pack_row(pixels, depth)
    else:
        for row in rows:
            raw += b"\x00" + pack_row(row, depth)
    data += chunk(b"IDAT", zlib.compress(bytes(raw))) + chunk(b"IEND", b"")
    with open(out, "wb") as f:
        f.write(data)


def pillow_rows(path):
    import numpy as np
    from PIL import Image

    im = Image.open(path)
    im.load()
    with open(path, "rb") as f:
        grey = f.read(26)[25] in (0, 4)  # the IHDR's colour type
    if im.mode in ("I", "I;16", "I;16B"):
        a = np.array(im).astype(np.uint32)
        g = (a >> 8).astype(np.uint8)
        alpha = np.full(g.shape, 255, np.uint8)
        t = im.info.get("transparency")
        if t is not None:
            alpha[a == t] = 0
        return np.stack([g, alpha], axis=-1).tobytes()
    rgba = np.array(im.convert("RGBA"))
    # Pillow leaves two tRNS forms out of its conversion: a grey value below 8 bits (compared
    # before scaling) and a 16-bit RGB value; both are exact matches of the file's samples.
    t = im.info.get("transparency")
    depth = open(path, "rb").read(25)[24]
    if t is not None and grey and depth < 8:
        rgba[:, :, 3] = np.where(rgba[:, :, 0] == t * (255 // ((1 << depth) - 1)), 0, 255)
    if t is not None and not grey and depth == 16 and isinstance(t, tuple):
        high = np.array([v >> 8 for v in t], np.uint8)
        rgba[:, :, 3] = np.where((rgba[:, :, :3] == high).all(axis=-1), 0, rgba[:, :, 3])
    if grey:
        return rgba[:, :, [0, 3]].tobytes()
    return rgba.tobytes()


def chunks(data):
    pos = 8
    while pos + 8 <= len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        yield pos, kind, data[pos + 8:pos + 8 + n]
        pos += 12 + n


def idat(path, out):
    """The length of the decompressed stream at the end of each IDAT chunk."""
    data = open(path, "rb").read()
    z, total, lengths = zlib.decompressobj(), 0, []
    for _, kind, body in chunks(data):
        if kind == b"IDAT":
            total += len(z.decompress(body))
            lengths.append(str(total))
    with open(out, "w") as f:
        f.write(" ".join(lengths) + "\n")


def ihdr(path, depth, size=None):
    """Puts another bit depth (and size) into the IHDR, with a CRC that matches."""
    data = bytearray(open(path, "rb").read())
    data[24] = depth
    if size:
        data[16:24] = struct.pack(">II", size[0], size[1])
    data[29:33] = struct.pack(">I", zlib.crc32(bytes(data[12:29])) & 0xFFFFFFFF)
    open(path, "wb").write(bytes(data))


def main(argv):
    if argv[0] == "make":
        make(argv[1], int(argv[2]), int(argv[3]), int(argv[4]), int(argv[5]), argv[6:])
    elif argv[0] == "rows":
        with open(argv[2], "wb") as f:
            f.write(pillow_rows(argv[1]))
    elif argv[0] == "idat":
        idat(argv[1], argv[2])
    elif argv[0] == "ihdr":
        ihdr(argv[1], int(argv[2]), [int(v) for v in argv[3:5]] if len(argv) > 4 else None)
    elif argv[0] == "batch":
        for line in open(argv[1]):
            if line.strip():
                main(line.rstrip("\n").split("\t"))


if __name__ == "__main__":
    main(sys.argv[1:])
