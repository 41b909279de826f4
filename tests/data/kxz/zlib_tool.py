#!/usr/bin/python3
"""Independent checks for the package tests, through Python's zlib and zipfile.

  deflate LEVEL STRATEGY IN OUT   raw deflate stream of IN (strategy: default filtered
                                  huffman rle fixed)
  deflate-set IN PREFIX           the same at levels 0, 1, 6 and 9 with every strategy, into
                                  PREFIX_LEVEL_STRATEGY
  inflate IN OUT                  inflates the raw deflate stream IN; exit 1 when it is invalid
  inflate-check DATA STREAM...    inflates each raw deflate STREAM; exit 1 unless every one gives DATA
  crc IN                          CRC-32 of IN, in hexadecimal
  zip ZIP                         checks every member's CRC; prints "name size date" per member
  kxz PACKAGE                     reads a KXZ package from its layout, inflates every member and
                                  checks its size and CRC; prints "name|method|size|yyyymmdd
                                  hhmmss|attributes" per member (names in UTF-8)
  kxz-modes PACKAGE               the same check; prints "name|path mode" per member
  mkzip ZIP SPEC                  writes a zip with zipfile from SPEC, one member a line, fields
                                  separated by tabs: name (UTF-8; ending in "/" for a folder),
                                  source file or "-" for no data, yyyymmddhhmmss, external
                                  attributes (decimal), "stored" or "deflated", "zip64" or "-",
                                  and "utf8" (zipfile's own choice) or "cp850" (the name written
                                  in code page 850 without the UTF-8 flag),
                                  or "extra:RAWENC:good|bad:NAME" (the name written in code page
                                  RAWENC without the UTF-8 flag, as made on MS-DOS, with an Info-ZIP
                                  Unicode Path extra field holding NAME in UTF-8 and the CRC of the
                                  raw name, or a wrong one)
  flip ZIP MEMBER OFFSET          changes one byte of the member's data as stored in the zip
  names ZIP                       prints each member's name (UTF-8) and flag bits 0x800
  attributes ZIP                  prints "name system mode dos" per member: the system that
                                  made it, the high half of the external attributes in octal and
                                  their low byte in hexadecimal
"""
import struct
import sys
import zipfile
import zlib

STRATEGIES = {
    'default': zlib.Z_DEFAULT_STRATEGY,
    'filtered': zlib.Z_FILTERED,
    'huffman': zlib.Z_HUFFMAN_ONLY,
    'rle': zlib.Z_RLE,
    'fixed': zlib.Z_FIXED,
}


def main(argv):
    cmd = argv[1]
    if cmd == 'deflate':
        level, strategy, src, dst = int(argv[2]), STRATEGIES[argv[3]], argv[4], argv[5]
        c = zlib.compressobj(level, zlib.DEFLATED, -15, 8, strategy)
        data = open(src, 'rb').read()
        open(dst, 'wb').write(c.compress(data) + c.flush())
        return 0
    if cmd == 'deflate-set':
        data = open(argv[2], 'rb').read()
        for level in (0, 1, 6, 9):
            for name, strategy in STRATEGIES.items():
                c = zlib.compressobj(level, zlib.DEFLATED, -15, 8, strategy)
                open('%s_%d_%s' % (argv[3], level, name), 'wb').write(c.compress(data) + c.flush())
        return 0
    if cmd == 'inflate':
        try:
            d = zlib.decompressobj(-15)
            out = d.decompress(open(argv[2], 'rb').read()) + d.flush()
            if not d.eof:
                print('stream not ended')
                return 1
        except zlib.error as e:
            print(e)
            return 1
        open(argv[3], 'wb').write(out)
        return 0
    if cmd == 'inflate-check':
        data = open(argv[2], 'rb').read()
        bad = 0
        for name in argv[3:]:
            try:
                d = zlib.decompressobj(-15)
                out = d.decompress(open(name, 'rb').read()) + d.flush()
                ok = d.eof and out == data
            except zlib.error:
                ok = False
            if not ok:
                print('differs:', name)
                bad += 1
        return 1 if bad else 0
    if cmd == 'crc':
        print('%08x' % zlib.crc32(open(argv[2], 'rb').read()))
        return 0
    if cmd == 'zip':
        with zipfile.ZipFile(argv[2]) as z:
            bad = z.testzip()
            if bad is not None:
                print('bad member', bad)
                return 1
            for i in z.infolist():
                print('%s %d %04d%02d%02d %02d%02d%02d' % ((i.filename, i.file_size) + i.date_time))
        return 0
    if cmd == 'mkzip':
        return make_zip(argv[2], argv[3])
    if cmd == 'flip':
        with zipfile.ZipFile(argv[2]) as z:
            info = z.getinfo(argv[3])
        b = bytearray(open(argv[2], 'rb').read())
        off = info.header_offset
        n, m = struct.unpack_from('<HH', b, off + 26)
        pos = off + 30 + n + m + int(argv[4])
        b[pos] ^= 0x5A
        open(argv[2], 'wb').write(bytes(b))
        return 0
    if cmd == 'names':
        with zipfile.ZipFile(argv[2]) as z:
            for i in z.infolist():
                print('%s %d' % (i.filename, 1 if i.flag_bits & 0x800 else 0))
        return 0
    if cmd == 'attributes':
        with zipfile.ZipFile(argv[2]) as z:
            for i in z.infolist():
                print('%s %d %o %02x' % (i.filename, i.create_system, i.external_attr >> 16,
                                         i.external_attr & 0xFF))
        return 0
    if cmd == 'kxz':
        return check_kxz(open(argv[2], 'rb').read())
    if cmd == 'kxz-modes':
        return check_kxz(open(argv[2], 'rb').read(), modes=True)
    return 2


def make_zip(out, spec):
    patches = []
    with zipfile.ZipFile(out, 'w') as z:
        for line in open(spec, encoding='utf-8').read().splitlines():
            if not line:
                continue
            name, src, when, attr, method, z64, enc = line.split('\t')
            stamp = (int(when[0:4]), int(when[4:6]), int(when[6:8]), int(when[8:10]), int(when[10:12]),
                     int(when[12:14]))
            extra = b''
            if enc == 'cp850' or enc.startswith('extra:'):
                rawenc = 'cp850'
                if enc.startswith('extra:'):
                    _, rawenc, crcmode, uname = enc.split(':', 3)
                raw = name.encode(rawenc)
                if enc.startswith('extra:'):
                    u = uname.encode('utf-8')
                    crc = zlib.crc32(raw) ^ (0 if crcmode == 'good' else 0xFFFFFFFF)
                    extra = struct.pack('<HHBI', 0x7075, 5 + len(u), 1, crc) + u
                # One letter per patched member, so that no placeholder holds another.
                placeholder = chr(0x41 + len(patches) % 26) * len(raw)
                patches.append((placeholder.encode('ascii'), raw))
                name = placeholder
            info = zipfile.ZipInfo(name, stamp)
            if extra:
                info.extra = extra
                info.create_system = 0
            info.external_attr = int(attr)
            info.compress_type = zipfile.ZIP_STORED if method == 'stored' else zipfile.ZIP_DEFLATED
            data = b'' if src == '-' else open(src, 'rb').read()
            with z.open(info, 'w', force_zip64=(z64 == 'zip64')) as w:
                w.write(data)
    if patches:
        b = open(out, 'rb').read()
        for old, new in patches:
            b = b.replace(old, new)
        open(out, 'wb').write(b)
    return 0


def check_kxz(b, modes=False):
    if b[:2] != b'KX' or b[2:3] not in (b'Z', b'z'):
        print('bad tag')
        return 1
    version = (int(b[3:5]), int(b[6:7]))
    off = struct.unpack_from('<Q', b, 8)[0]
    data_start = 16 if version == (1, 0) else 40
    seen = 0
    while off != 0xFFFFFFFF:
        if b[off:off + 2] != b'KX':
            print('bad entry tag at', off)
            return 1
        nxt, doff = struct.unpack_from('<QQ', b, off + 4)
        date, = struct.unpack_from('<I', b, off + 20)
        h, m, s2, attr, method, main, mode, zero = b[off + 24:off + 32]
        crc, packed, unpacked, n, t, bl = struct.unpack_from('<IQQHHI', b, off + 32)
        name = b[off + 60:off + 60 + n].decode('cp850')
        if doff < data_start or doff + packed > len(b):
            print('member outside the data', name)
            return 1
        raw = b[doff:doff + packed]
        if method == 8:
            d = zlib.decompressobj(-15)
            data = d.decompress(raw) + d.flush()
            if not d.eof:
                print('stream not ended', name)
                return 1
        elif method == 0:
            data = raw
        else:
            print('method', method)
            return 1
        if len(data) != unpacked or zlib.crc32(data) != crc:
            print('size or crc wrong', name)
            return 1
        if modes:
            print('%s|%d' % (name, mode))
        else:
            print('%s|%d|%d|%08d %02d%02d%02d|%d' % (name, method, unpacked, date, h, m, s2 * 2, attr))
        seen += 1
        if nxt != 0xFFFFFFFF and nxt != off + 60 + n + t + bl:
            print('entries not back to back')
            return 1
        off = nxt
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
