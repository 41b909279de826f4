#!/usr/bin/python3
"""Reads a point file with `struct` from the layout of the topological vector files
(little-endian): a 48-byte header (three kind letters, the version as text right-aligned in
bytes 3-6, flags at byte 7, the envelope as four doubles min x, max x, min y, max y at 8, the
count at 40), then 16 bytes a point (x, y).

Prints the header as "kind K version V flags F count N envelope X0 X1 Y0 Y1" and then one
Shapely point a line in WKT.
"""

import struct
import sys

from shapely.geometry import Point


def main(name):
    data = open(name, "rb").read()
    kind = data[0:3].decode("ascii", "replace")
    version = data[3:7].decode("ascii", "replace").strip()
    flags = data[7]
    x0, x1, y0, y1 = struct.unpack_from("<dddd", data, 8)
    n, = struct.unpack_from("<I", data, 40)
    if len(data) < 48 + 16 * n:
        sys.exit("short file")
    print("kind %s version %s flags %d count %d envelope %r %r %r %r"
          % (kind, version, flags, n, x0, x1, y0, y1))
    for i in range(n):
        x, y = struct.unpack_from("<dd", data, 48 + 16 * i)
        print(Point(x, y).wkt)


if __name__ == "__main__":
    main(sys.argv[1])
