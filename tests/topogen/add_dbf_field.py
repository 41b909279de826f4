#!/usr/bin/python3
"""Rewrites a dBase III table with one more character field at the end.

  add_dbf_field.py TABLE.dbf NAME WIDTH VALUE_OF_RECORD_0 VALUE_OF_RECORD_1 ...

Records without a value given get blanks. The other fields keep their definitions and bytes
(read with dbfread, raw)."""

import struct
import sys

from dbfread import DBF


def main():
    path, name, width = sys.argv[1], sys.argv[2], int(sys.argv[3])
    values = sys.argv[4:]
    t = DBF(path, raw=True, load=True)
    fields = [(f.name, f.type, f.length, f.decimal_count) for f in t.fields] + [(name, "C", width, 0)]
    rows = [list(r.values()) for r in t.records]
    size = 1 + sum(f[2] for f in fields)
    head = 32 + 32 * len(fields) + 1
    out = bytearray(struct.pack("<BBBBIHH20x", 3, 126, 12, 13, len(rows), head, size))
    for n, ty, ln, dc in fields:
        out += struct.pack("<11sc4xBB14x", n.encode("latin-1"), ty.encode("latin-1"), ln, dc)
    out += b"\r"
    for i, r in enumerate(rows):
        v = values[i] if i < len(values) else ""
        out += b" " + b"".join(r) + v.encode("latin-1").ljust(width)[:width]
    out += b"\x1a"
    open(path, "wb").write(out)


main()
