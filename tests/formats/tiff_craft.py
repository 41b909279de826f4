# TIFF fixtures for the reader's tests, written by tifffile and, for what no writer makes
# (a zero count, a tag below 254, an offset past 4 GiB), patched with struct.
#
#   batch FILE                     the commands of FILE, one a line, arguments tab-separated
#   write PATH [big] [be] shape=H,W[,S] dtype=uint8 [tile=W,H] [rps=N] [tag=TAG:TYPE:COUNT:V1,V2...]...
#   patch PATH TAG FIELD VALUE     FIELD is tag, type, count or value (the value field's first word)
#   poke PATH OFFSET FORMAT VALUE  one struct field at a byte offset ('<H', '>I'...)
#   patchsub PATH IFDTAG TAG FIELD VALUE   as patch, in the Exif (34665) or GPS (34853) directory
#   sparse PATH                    a BigTIFF whose directory lies past 4 GiB (a sparse file)
#   palette=N in write: a palette image of 2**N colours
import struct
import sys

import numpy
import tifffile

from craft_batch import executa


def write(path, args):
    big = 'big' in args
    order = '>' if 'be' in args else '<'
    shape = (2, 3)
    dtype = 'uint8'
    kw = {}
    extratags = []
    for a in args:
        if a.startswith('shape='):
            shape = tuple(int(x) for x in a[6:].split(','))
        elif a.startswith('dtype='):
            dtype = a[6:]
        elif a.startswith('tile='):
            kw['tile'] = tuple(int(x) for x in a[5:].split(','))[::-1]
        elif a.startswith('rps='):
            kw['rowsperstrip'] = int(a[4:])
        elif a.startswith('tag='):
            tag, typ, count, values = a[4:].split(':', 3)
            typ = int(typ)
            if typ == 2:
                value = values
            else:
                vals = [float(v) if typ in (11, 12) else int(v) for v in values.split(',')]
                value = vals[0] if len(vals) == 1 else tuple(vals)
            extratags.append((int(tag), typ, int(count), value, True))
    data = numpy.arange(numpy.prod(shape), dtype=dtype).reshape(shape)
    photometric = 'rgb' if len(shape) == 3 and shape[2] == 3 else 'minisblack'
    for a in args:
        if a.startswith('palette='):
            photometric = 'palette'
            kw['colormap'] = numpy.zeros((3, 1 << int(a[8:])), dtype='uint16')
    planar = 'contig' if len(shape) == 3 else None
    with tifffile.TiffWriter(path, bigtiff=big, byteorder=order) as tw:
        tw.write(data, photometric=photometric, planarconfig=planar, metadata=None, extratags=extratags, **kw)


def entries(b):
    order = '<' if b[:2] == b'II' else '>'
    magic = struct.unpack_from(order + 'H', b, 2)[0]
    if magic == 43:
        ifd = struct.unpack_from(order + 'Q', b, 8)[0]
        n = struct.unpack_from(order + 'Q', b, ifd)[0]
        return order, True, [ifd + 8 + 20 * i for i in range(n)]
    ifd = struct.unpack_from(order + 'I', b, 4)[0]
    n = struct.unpack_from(order + 'H', b, ifd)[0]
    return order, False, [ifd + 2 + 12 * i for i in range(n)]


def patch(path, tag, field, value, ifdtag=None):
    b = bytearray(open(path, 'rb').read())
    order, big, pos = entries(b)
    if ifdtag is not None:
        # Sub-directories are read in the classic layout.
        sub = [p for p in pos if struct.unpack_from(order + 'H', b, p)[0] == ifdtag][0]
        ifd = struct.unpack_from(order + 'I', b, sub + 8)[0]
        n = struct.unpack_from(order + 'H', b, ifd)[0]
        big = False
        pos = [ifd + 2 + 12 * i for i in range(n)]
    for p in pos:
        if struct.unpack_from(order + 'H', b, p)[0] == tag:
            if field == 'tag':
                struct.pack_into(order + 'H', b, p, value)
            elif field == 'type':
                struct.pack_into(order + 'H', b, p + 2, value)
            elif field == 'count':
                struct.pack_into(order + ('Q' if big else 'I'), b, p + 4, value)
            else:
                struct.pack_into(order + ('Q' if big else 'I'), b, p + (12 if big else 8), value)
            open(path, 'wb').write(b)
            return
    sys.exit('tag %d not found' % tag)


def sparse(path):
    # Header, then the directory at 4 GiB + 4 KiB: width 7, length 5 (SHORT, in the entries),
    # a text of 10 bytes stored just after the directory, and BitsPerSample 16.
    far = (1 << 32) + 4096
    entries_ = [(256, 3, 1, struct.pack('<HHI', 7, 0, 0)),
                (257, 3, 1, struct.pack('<HHI', 5, 0, 0)),
                (258, 3, 1, struct.pack('<HHI', 16, 0, 0)),
                (270, 2, 10, struct.pack('<Q', far + 8 + 4 * 20 + 8))]
    with open(path, 'wb') as f:
        f.write(b'II' + struct.pack('<HHHQ', 43, 8, 0, far))
        f.seek(far)
        f.write(struct.pack('<Q', len(entries_)))
        for tag, typ, count, value in entries_:
            f.write(struct.pack('<HHQ', tag, typ, count) + value)
        f.write(struct.pack('<Q', 0))
        f.write(b'far away!\0')


def run(argv):
    cmd, path = argv[0], argv[1]
    sys.argv = [sys.argv[0]] + argv
    if cmd == 'write':
        write(path, sys.argv[3:])
    elif cmd == 'patch':
        patch(path, int(sys.argv[3]), sys.argv[4], int(sys.argv[5]))
    elif cmd == 'patchsub':
        patch(path, int(sys.argv[4]), sys.argv[5], int(sys.argv[6]), int(sys.argv[3]))
    elif cmd == 'poke':
        b = bytearray(open(path, 'rb').read())
        struct.pack_into(sys.argv[4], b, int(sys.argv[3]), int(sys.argv[5]))
        open(path, 'wb').write(b)
    elif cmd == 'sparse':
        sparse(path)


if __name__ == '__main__':
    executa(run)
