#!/usr/bin/python3
"""Writes the hand-built KXZ packages of the tests, laid out field by field from the format
description, with members deflated by Python's zlib. Run from this folder; the outputs are kept
in the repository.

Members of every package but membre_buit.kxz (stored names in code page 850):
  Symbols\\topo\\simbols.dbf  deflated, 2019-02-28 23:30:10, archive
  llegeix.txt                stored, 2020-01-02 03:04:06, read-only + archive
  buit.dat                   deflated, empty
  Mapes\\Lleid\u00e0.txt          deflated, name with a character above 127
"""
import struct
import zlib

NUL = 0xFFFFFFFF


def member_bytes():
    simbols = b''.join(b'SIMBOL %05d;topo;punt;%d\r\n' % (i, i % 7) for i in range(400))
    llegeix = b'KeraXon: fitxer de prova emmagatzemat.\r\n'
    lleida = 'Lleid\u00e0 \u00e9s a Catalunya.\r\n'.encode('cp1252') * 20
    return [
        # name (unicode), data, method, date, h, m, s, attributes, main, mode
        ('Symbols\\topo\\simbols.dbf', simbols, 8, 20190228, 23, 30, 10, 32, 0, 2),
        ('llegeix.txt', llegeix, 0, 20200102, 3, 4, 6, 33, 0, 2),
        ('buit.dat', b'', 8, 20210315, 12, 0, 0, 32, 0, 2),
        ('Mapes\\Lleid\u00e0.txt', lleida, 8, 20220704, 8, 15, 58, 32, 1, 2),
    ]


def deflate(data):
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


def u64(v):
    return struct.pack('<II', v, 0)


def entry(tag, nxt, off, m, packed, text2=b'', block=b''):
    name, data, method, date, h, mi, s, attr, main, mode = m
    n = name.encode('cp850')
    return (tag + b'\0' + u64(nxt) + u64(off) + struct.pack('<I', date) +
            bytes([h, mi, s // 2, attr, method, main, mode, 0]) +
            struct.pack('<I', zlib.crc32(data)) + u64(len(packed)) + u64(len(data)) +
            struct.pack('<HHI', len(n), len(text2), len(block)) + n + text2 + block)


def pad8(buf):
    while len(buf) % 8:
        buf += b'\0'
    return buf


def package(major, minor, entry_tags=None, sections=None, text2=b'', block=b'', reserved=0, members=None):
    members = members or member_bytes()
    v1 = (major, minor) == (1, 0)
    body = bytearray(b'\0' * (16 if v1 else 40))
    offsets, packed = [], []
    for m in members:
        p = deflate(m[1]) if m[2] == 8 else m[1]
        offsets.append(len(body))
        packed.append(p)
        body += p
    diroff = len(body)
    tag = b'KXZ' if major < 4 else b'KXz'
    tags = entry_tags or [tag] * len(members)
    entries = []
    pos = diroff
    for i, m in enumerate(members):
        t2 = text2 if i == 1 else b''
        bl = block if i == 1 else b''
        e = entry(tags[i], 0, offsets[i], m, packed[i], t2, bl)
        nxt = NUL if i == len(members) - 1 else pos + len(e)
        e = entry(tags[i], nxt, offsets[i], m, packed[i], t2, bl)
        entries.append(e)
        pos += len(e)
    for e in entries:
        body += e
    a = b_ = c = NUL
    if sections:
        text_a, variables, pairs = sections
        body = pad8(body)
        a = len(body)
        ta = text_a.encode('cp850')
        body += b'KXz\0' + struct.pack('<H', len(ta)) + ta
        body = pad8(body)
        b_ = len(body)
        for i, (name, desc, cands) in enumerate(variables):
            start = len(body)
            nm, ds = name.encode('cp850'), desc.encode('cp850')
            cs = [x.encode('cp850') for x in cands]
            rec = bytearray(b'KXz\0' + u64(0) + struct.pack('<HHH', len(nm), len(ds), len(cs)))
            for x in cs:
                rec += struct.pack('<H', len(x))
            rec += nm + ds + b''.join(cs)
            body += rec
            if i < len(variables) - 1:
                body = pad8(body)
                nxt = len(body)
            else:
                nxt = NUL
            body[start + 4:start + 12] = u64(nxt)
        body = pad8(body)
        c = len(body)
        body += b'KXz\0' + struct.pack('<IIIH', 20240131, 7, 9, len(pairs))
        for f, s in pairs:
            body += struct.pack('<HH', len(f.encode('cp850')), len(s.encode('cp850')))
        for f, s in pairs:
            body += f.encode('cp850') + s.encode('cp850')
    header = b'%3.3s%2d.%1d' % (tag, major, minor) + bytes([reserved]) + u64(diroff)
    if not v1:
        header += u64(a) + u64(b_) + u64(c)
    body[:len(header)] = header
    return bytes(body)


def main():
    open('v10.kxz', 'wb').write(package(1, 0, entry_tags=[b'KXZ', b'KXz', b'KXZ', b'KXZ']))
    open('v40.kxz', 'wb').write(package(4, 0, entry_tags=[b'KXz', b'KXZ', b'KXz', b'KXz'],
                                        text2=b'segon text', block=bytes(range(7)), reserved=5))
    sections = ('Secci\u00f3 A',
                [('DADES', 'Carpeta de dades', ['C:\\dades', 'D:\\Dades comunes']),
                 ('IMATGES', 'Imatges \u00e0\u00e9\u00ed', [])],
                [('clau', 'valor'), ('\u00e7', '')])
    open('v41.kxz', 'wb').write(package(4, 1, sections=sections))
    open('v42.kxz', 'wb').write(package(4, 2))
    open('v50.kxz', 'wb').write(package(5, 0))
    open('buit.kxz', 'wb').write(b'KXZ 1.0\0' + u64(NUL))
    # An empty file stored as it is, as any writer that stores empty files writes it: packed and
    # unpacked size 0, CRC 0.
    open('membre_buit.kxz', 'wb').write(package(1, 0, members=[
        ('buit.txt', b'', 0, 20230405, 6, 7, 8, 32, 0, 1),
        ('ple.txt', b'KeraXon\r\n', 0, 20230405, 6, 7, 8, 32, 0, 1),
    ]))


if __name__ == '__main__':
    main()
