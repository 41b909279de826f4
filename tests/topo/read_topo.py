#!/usr/bin/python3
"""Prints what each file given holds, after a line "== NAME": a ".arc", ".nod" or ".pnt" file read
with `struct` from the layouts of the topological vector files (little-endian), one fact a line;
a ".dbf" read by dbfread (the fields as NAME:TYPE:LENGTH:DECIMALS, then one line per record, the
values stripped and joined by '|'); a ".rel" read by configparser ("[SECTION] key=value").

  header KIND VERSION FLAGS COUNT      env XMIN XMAX YMIN YMAX
  arc K n N offset OFFSET nodes INI FI length LENGTH      vertices K X,Y X,Y ...
  node K arcs N type T offset OFFSET list A B ...         point K X Y
  zrange ZMIN ZMAX                     z K min MIN max MAX code CODE offset OFFSET values V ...
  sides K LEFT RIGHT (one line per arc of a ".pol", polygons as printed with %d)
  polygon K arcs N outer R offset OFFSET list FLAGS:ARC ...

Numbers are printed with repr(), so the tests see them bit for bit.
"""

import configparser
import struct
import sys


def height_section(data, start, vertex_counts):
    zmin, zmax = struct.unpack_from("<dd", data, start + 16)
    print("zrange %r %r" % (zmin, zmax))
    for k, n in enumerate(vertex_counts):
        lo, hi, code, offset = struct.unpack_from("<ddiI", data, start + 32 + 24 * k)
        values = []
        if code:
            m = -code if code < 0 else code * n
            values = struct.unpack_from("<%dd" % m, data, offset)
        print("z %d min %r max %r code %d offset %d values %s" % (k, lo, hi, code, offset,
                                                                   " ".join(repr(v) for v in values)))


def vector(name):
    data = open(name, "rb").read()
    kind = data[0:3].decode("ascii")
    version = data[4:7].decode("ascii")
    flags = data[7]
    env = struct.unpack_from("<4d", data, 8)
    count, = struct.unpack_from("<I", data, 40)
    print("header %s %s %d %d" % (kind, version, flags, count))
    print("env " + " ".join(repr(v) for v in env))
    if kind == "ARC":
        end = 48 + 56 * count
        counts = []
        for k in range(count):
            r = struct.unpack_from("<4dIIIId", data, 48 + 56 * k)
            n, offset, ini, fi, length = r[4:]
            counts.append(n)
            print("arc %d n %d offset %d nodes %d %d length %r" % (k, n, offset, ini, fi, length))
            pts = struct.unpack_from("<%dd" % (2 * n), data, offset)
            print("vertices %d %s" % (k, " ".join("%r,%r" % (pts[i], pts[i + 1]) for i in range(0, 2 * n, 2))))
            end = max(end, offset + 16 * n)
        if flags & 0x10:
            height_section(data, end, counts)
    elif kind == "NOD":
        for k in range(count):
            n, t, _, offset = struct.unpack_from("<HBBI", data, 48 + 8 * k)
            arcs = struct.unpack_from("<%dI" % n, data, offset)
            print("node %d arcs %d type %d offset %d list %s" % (k, n, t, offset, " ".join(str(a) for a in arcs)))
    elif kind == "POL":
        # The side table has one pair per arc of the arc file; its length is where the records
        # begin, which the first record's list offset does not give: the caller passes it as
        # "name.pol:ARCS" when it is not the polygons' own count.
        arcs = int(sys.argv_arcs.get(name, 0))
        for k in range(arcs):
            print("sides %d %d %d" % ((k,) + struct.unpack_from("<II", data, 48 + 8 * k)))
        base = 48 + 8 * arcs
        for k in range(count):
            r = struct.unpack_from("<4dIIIIdd", data, base + 64 * k)
            n, parts, outer, offset = r[4:8]
            entries = [struct.unpack_from("<BI", data, offset + 5 * i) for i in range(n)]
            print("polygon %d arcs %d outer %d offset %d list %s" % (
                k, n, outer, offset, " ".join("%d:%d" % e for e in entries)))
    elif kind == "PNT":
        for k in range(count):
            print("point %d %r %r" % ((k,) + struct.unpack_from("<dd", data, 48 + 16 * k)))
        if flags & 0x10:
            height_section(data, 48 + 16 * count, [1] * count)


def table(name):
    from dbfread import DBF
    t = DBF(name, raw=True)
    print(" ".join("%s:%s:%d:%d" % (f.name, f.type, f.length, f.decimal_count) for f in t.fields))
    for r in t:
        print("|".join(v.decode("latin-1").strip() for v in r.values()))


def rel(name):
    c = configparser.ConfigParser(strict=False, interpolation=None)
    c.optionxform = str
    c.read(name, encoding="latin-1")
    for s in c.sections():
        for k, v in c.items(s):
            print("[%s] %s=%s" % (s, k, v))


sys.argv_arcs = {}
for name in sys.argv[1:]:
    if ":" in name[-8:] and name.lower().split(":")[-2].endswith(".pol"):
        name, arcs = name.rsplit(":", 1)
        sys.argv_arcs[name] = arcs
    print("== " + name)
    ending = name[-4:].lower()
    if ending == ".dbf":
        table(name)
    elif ending == ".rel":
        rel(name)
    else:
        vector(name)
