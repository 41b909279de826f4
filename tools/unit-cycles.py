#!/usr/bin/env python3
"""Circles of units and folder-to-folder includes of src/ and apps/.

A unit is a .h/.cpp pair (same folder, same stem); an edge runs from a unit to
each unit whose header one of its files names in `#include "folder/name.h"`.
Prints the strongly connected components of more than one unit (size and the
folders they span), then the include counts between folders, marking those that
run up a floor of tools/layers.txt.

Usage: tools/unit-cycles.py [--units] [--quiet-folders]
  --units          also list the units of each circle
  --quiet-folders  leave out the folder-to-folder counts
"""
import os
import re
import sys
from collections import defaultdict

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
EXTS = (".h", ".hpp", ".cpp", ".c")


def read_floors():
    floors = {}
    with open(os.path.join(ROOT, "tools", "layers.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].split()
            if len(line) >= 2:
                floors[line[0]] = line[1]
    return floors


def floor_key(value):
    # Floors are numbers, optionally with a sub-floor ("5.2").
    return tuple(int(p) for p in value.split("."))


def collect():
    """unit -> set of included units; unit names are 'folder/stem' below src/ (apps/X/... for apps)."""
    files = []
    for top in ("src", "apps"):
        for dirpath, _, names in os.walk(os.path.join(ROOT, top)):
            for n in names:
                if n.endswith(EXTS):
                    files.append(os.path.join(dirpath, n))
    def unit_of(path):
        rel = os.path.relpath(path, ROOT)
        if rel.startswith("src" + os.sep):
            rel = rel[4:]
        return os.path.splitext(rel)[0].replace(os.sep, "/")
    units = set(unit_of(p) for p in files)
    edges = defaultdict(set)
    raw = []  # (from unit, included header)
    for p in files:
        u = unit_of(p)
        edges[u]
        with open(p, encoding="utf-8", errors="replace") as f:
            for line in f:
                m = INCLUDE.match(line)
                if not m or "/" not in m.group(1):
                    continue
                inc = m.group(1)
                raw.append((u, inc))
                t = os.path.splitext(inc)[0]
                if t in units and t != u:
                    edges[u].add(t)
    return units, edges, raw


def sccs(nodes, edges):
    index, low, on, stack, out = {}, {}, set(), [], []
    counter = [0]
    sys.setrecursionlimit(100000)

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in edges.get(v, ()):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            comp = []
            while True:
                w = stack.pop()
                on.discard(w)
                comp.append(w)
                if w == v:
                    break
            out.append(comp)

    for v in sorted(nodes):
        if v not in index:
            visit(v)
    return out


def folder(unit):
    parts = unit.split("/")
    return "apps" if parts[0] == "apps" else parts[0]


def main():
    if len(sys.argv) > 1 and sys.argv[1] in ("-h", "--help"):
        print(__doc__)
        return
    if any(a not in ("--units", "--quiet-folders") for a in sys.argv[1:]):
        sys.stderr.write("usage: tools/unit-cycles.py [--units] [--quiet-folders]\n")
        sys.exit(2)
    show_units = "--units" in sys.argv
    floors = read_floors()
    units, edges, raw = collect()
    comps = sorted((c for c in sccs(units, edges) if len(c) > 1), key=len, reverse=True)
    print("unit circles: %d" % len(comps))
    for c in comps:
        fs = sorted(set(folder(u) for u in c))
        print("  %4d units  %s" % (len(c), " ".join(fs)))
        if show_units:
            for u in sorted(c):
                print("         %s" % u)
    if "--quiet-folders" in sys.argv:
        return
    counts = defaultdict(int)
    for u, inc in raw:
        a, b = folder(u), inc.split("/", 1)[0]
        if a != b:
            counts[(a, b)] += 1
    up = 0
    print("folder-to-folder includes (from -> to: count; UP = runs up a floor):")
    for (a, b), n in sorted(counts.items()):
        fa, fb = floors.get(a), floors.get(b)
        mark = ""
        if fa and fb and floor_key(fb) > floor_key(fa):
            mark = "  UP"
            up += n
        print("  %-10s -> %-10s %5d%s" % (a, b, n, mark))
    print("pairs of folders: %d, includes across folders: %d, running up a floor: %d"
          % (len(counts), sum(counts.values()), up))


if __name__ == "__main__":
    main()
