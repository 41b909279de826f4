#!/usr/bin/python3
"""Shapefiles and ".vec" texts for the vector tests, read with pyshp (independent of the library).

  shp_vec.py tovec SHP VEC      every part of every shape as one element labelled shape_<i>
  shp_vec.py compare SHP VEC    a ".vec" written back by the library against the shapefile
"""
import sys

import shapefile

TOL2 = 1e-10


def parts(shp):
    """(label, [(x, y, z)...]) per part; z None without heights."""
    r = shapefile.Reader(shp)
    te_z = r.shapeType in (shapefile.POLYLINEZ, shapefile.POLYGONZ)
    for i, s in enumerate(r.shapes()):
        inicis = list(s.parts) + [len(s.points)]
        for p in range(len(s.parts)):
            a, b = inicis[p], inicis[p + 1]
            zs = s.z[a:b] if te_z else [None] * (b - a)
            yield 'shape_%d' % i, [(x, y, z) for (x, y), z in zip(s.points[a:b], zs)]


def sense_repetits(punts):
    """Vertices closer than 1e-5 to the previous one kept are one vertex."""
    fora = []
    for p in punts:
        if fora and (p[0] - fora[-1][0]) ** 2 + (p[1] - fora[-1][1]) ** 2 < TOL2:
            continue
        fora.append(p)
    return fora


def tovec(shp, vec):
    with open(vec, 'w', newline='\r\n') as f:
        for etiqueta, punts in parts(shp):
            f.write('%s %d\n' % (etiqueta, len(punts)))
            for x, y, z in punts:
                f.write('%.17g %.17g' % (x, y) + ('' if z is None else ' %.17g' % z) + '\n')
        f.write('0 0\n')


def llegeix_vec(vec):
    linies = open(vec, encoding='cp1252').read().split('\n')
    i, elements = 0, []
    while True:
        cap = linies[i].rstrip('\r')
        etiqueta, n = cap.rsplit(' ', 1)
        i += 1
        if int(n) == 0:
            return elements
        punts = []
        for k in range(int(n)):
            t = linies[i + k].split()
            punts.append((float(t[0]), float(t[1]), float(t[2]) if len(t) > 2 else None))
        i += int(n)
        elements.append((etiqueta, punts))


def compare(shp, vec):
    esperats = [(e, sense_repetits(p)) for e, p in parts(shp)]
    llegits = llegeix_vec(vec)
    if len(esperats) != len(llegits):
        print('elements: %d expected, %d written' % (len(esperats), len(llegits)))
        return 1
    for k, ((e1, p1), (e2, p2)) in enumerate(zip(esperats, llegits)):
        if e1 != e2 or p1 != p2:
            print('element %d differs: %s %d against %s %d' % (k, e1, len(p1), e2, len(p2)))
            return 1
    print('same %d elements' % len(llegits))
    return 0


if __name__ == '__main__':
    if sys.argv[1] == 'tovec':
        tovec(sys.argv[2], sys.argv[3])
    else:
        sys.exit(compare(sys.argv[2], sys.argv[3]))
