#!/usr/bin/python3
"""Writes a DBF table byte by byte from the file layout, independently of the library.

Usage: dbf_layout.py SPEC.json OUT.dbf

SPEC (UTF-8 JSON):
  version   header byte 0 (3 classic, 144 extended)
  date      [year, month, day]
  driver    language-driver byte (header byte 29)
  encoding  Python codec of the texts ("cp850" or "cp1252")
  fields    [{"name", "short" (stored 10-character name of a long name, or absent),
              "type", "width", "dec"}]
  records   [[value text, ...]]: 'N' values right-aligned, others left-aligned, blank-padded
  eof       true to end the file with 0x1A
A field whose "short" is given is written as a long name: in the extended layout its bytes follow
the 0x0D terminator, in field order, and descriptor bytes 25-28 and 29 give their offset and
length.
"""
import json
import struct
import sys


def main():
    spec = json.load(open(sys.argv[1], encoding="utf-8"))
    enc = spec["encoding"]
    extended = spec["version"] == 0x90
    fields = spec["fields"]
    n = len(fields)
    long_names = [f["name"].encode(enc) if "short" in f else b"" for f in fields]
    header_len = 32 * n + 33 + sum(len(b) for b in long_names)
    record_len = 1 + sum(f["width"] for f in fields)
    year, month, day = spec["date"]

    out = bytearray()
    out += struct.pack("<BBBBI", spec["version"], (year - 1900) % 256, month, day, len(spec["records"]))
    out += struct.pack("<H", header_len & 0xFFFF)
    if extended:
        out += struct.pack("<I", record_len)
    else:
        out += struct.pack("<HH", record_len, 0)
    out += bytes(2) + bytes(12) + bytes([0, spec["driver"]])
    out += struct.pack("<H", header_len >> 16 if extended else 0)
    assert len(out) == 32

    offset = 32 * n + 33
    for f, long_name in zip(fields, long_names):
        name = (f["short"] if "short" in f else f["name"]).encode("ascii")
        wide_c = extended and f["type"] == "C"
        d = bytearray(32)
        d[0:len(name)] = name
        d[11] = ord(f["type"])
        d[16] = 0 if wide_c else f["width"] & 0xFF
        d[17] = f["dec"] if f["type"] in "NF" else 0
        if wide_c:
            d[21:25] = struct.pack("<I", f["width"])
        if long_name:
            d[25:29] = struct.pack("<I", offset)
            d[29] = len(long_name)
            offset += len(long_name)
        out += d
    out += b"\x0d"
    for long_name in long_names:
        out += long_name
    assert len(out) == header_len

    for rec in spec["records"]:
        out += b" "
        for f, value in zip(fields, rec):
            raw = value.encode(enc)
            raw = raw.rjust(f["width"]) if f["type"] == "N" else raw.ljust(f["width"])
            out += raw[: f["width"]]
    if spec.get("eof"):
        out += b"\x1a"
    open(sys.argv[2], "wb").write(bytes(out))


if __name__ == "__main__":
    main()
