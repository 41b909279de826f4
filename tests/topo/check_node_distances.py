"""Checks lines-to-arcs results with shapely (GEOS), apart from the test's own measure: every vertex
of every output piece within the precision of each input line it comes from, and no two pieces
crossing. Reads blocks written by the test: "# name" and "T precision" start a block, "L k x1 y1
x2 y2 ..." is input line k, "P k1,k2,... x y x y ..." an output piece with the input lines it comes
from. Prints one line a fault; exit 0 once read."""
import sys

from shapely.geometry import LineString, Point

def revisa(nom, tol, entrades, peces):
    for origens, p in peces:
        for x, y in p.coords:
            for k in origens:
                d = entrades[k].distance(Point(x, y))
                if d > tol:
                    print("%s: (%.9g, %.9g) lies %.4f times the precision from line %d" % (nom, x, y, d / tol, k + 1))
    for i in range(len(peces)):
        for j in range(i):
            if peces[i][1].crosses(peces[j][1]):
                print("%s: two pieces cross at %s" % (nom, peces[i][1].intersection(peces[j][1]).wkt))

nom, tol, entrades, peces = None, 0.0, {}, []
for fila in open(sys.argv[1]):
    c = fila.split()
    if not c:
        continue
    if c[0] == "#":
        if nom is not None:
            revisa(nom, tol, entrades, peces)
        nom, entrades, peces = " ".join(c[1:]), {}, []
    elif c[0] == "T":
        tol = float(c[1])
    elif c[0] == "L":
        v = [float(x) for x in c[2:]]
        entrades[int(c[1])] = LineString(list(zip(v[0::2], v[1::2])))
    elif c[0] == "P":
        v = [float(x) for x in c[2:]]
        peces.append(([int(k) for k in c[1].split(",")], LineString(list(zip(v[0::2], v[1::2])))))
if nom is not None:
    revisa(nom, tol, entrades, peces)
