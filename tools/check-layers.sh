#!/usr/bin/env bash
# Keeps the floors of tools/layers.txt: every `#include "folder/..."` of a unit under src/ or apps/
# names a unit of the unit's own floor or of a floor below (a sub-floor such as "6.1" counts as a
# floor of its own, compared as a number), unless tools/layer-exceptions.txt lists that pair of
# files (an absent or empty file lists none: there are none today). A unit stands on its folder's
# floor unless a line "folder/name" places it (the files folder/name.h and folder/name.cpp, and
# the header included as "folder/name.h"). Fails (exit 1) with the file, the line and both floors
# of each upward include, for a folder that has no floor, for a unit line whose unit does not
# exist or whose floor is not a sub-floor of its folder's, and for an exception that no longer
# matches an upward include or that names general or win32 (which hold no exceptions).
set -euo pipefail
case ${1:-} in
  -h | --help)
    sed -n '2,/^set /{/^#/s/^# \{0,1\}//p}' "$0"
    exit 0
    ;;
esac
if [ $# -gt 0 ]; then
  echo "usage: bash tools/check-layers.sh" >&2
  exit 2
fi
cd "$(dirname "$0")/.."
grep -rnH --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.c' \
    -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"/]+/[^"]*"' src apps |
    awk -v layers=tools/layers.txt -v exceptions=tools/layer-exceptions.txt '
    BEGIN {
        while ((getline line < layers) > 0) {
            sub(/#.*/, "", line)
            if (split(line, f, " ") < 2) continue
            if (f[1] ~ /\//) unitfloor[f[1]] = f[2]
            else floor[f[1]] = f[2]
        }
        # getline gives -1 for an absent file: no exceptions.
        while ((getline line < exceptions) > 0) {
            if (line ~ /^[[:space:]]*(#|$)/) continue
            split(line, f, " ")
            key = f[1] " " f[2]
            exc[key] = ++nexc
            excline[key] = line
        }
        # Folders below apps/ are programs.
        while (("ls -d apps/*/ 2>/dev/null" | getline d) > 0) {
            sub(/\/$/, "", d); sub(/^apps\//, "", d); appdir[d] = 1
        }
        bad = 0
        for (u in unitfloor) {
            folder = u; sub(/\/.*/, "", folder)
            if (!(folder in floor)) {
                printf "%s: unit %s stands in a folder that has no floor\n", layers, u
                bad = 1
            } else if (int(unitfloor[u]) != int(floor[folder])) {
                printf "%s: unit %s on %s, not a sub-floor of %s (floor %s)\n", layers, u, unitfloor[u], folder, floor[folder]
                bad = 1
            }
            if (!exists("src/" u ".h") && !exists("src/" u ".cpp")) {
                printf "%s: unit %s has no file src/%s.h or src/%s.cpp\n", layers, u, u, u
                bad = 1
            }
        }
    }
    function exists(path,    r, l) {
        r = (getline l < path) >= 0
        close(path)
        return r
    }
    function unit_floor(unit, folder, where) {
        if (unit in unitfloor) return unitfloor[unit]
        return folder_floor(folder, where)
    }
    function folder_floor(name, where) {
        if (name in floor) return floor[name]
        if (name in appdir) return floor["apps"]
        if (!(name in reported)) {
            printf "%s: folder %s has no floor in %s\n", where, name, layers
            reported[name] = 1
        }
        bad = 1
        return -1
    }
    {
        # file:line:text
        file = $0; sub(/:.*/, "", file)
        rest = substr($0, length(file) + 2)
        lineno = rest; sub(/:.*/, "", lineno)
        text = substr(rest, length(lineno) + 2)
        match(text, /"[^"]*"/)
        header = substr(text, RSTART + 1, RLENGTH - 2)
        target = header; sub(/\/.*/, "", target)
        n = split(file, parts, "/")
        own = (parts[1] == "apps") ? "apps" : parts[2]
        stem = parts[n]; sub(/\.[^.]*$/, "", stem)
        unit = header; sub(/\.[^.\/]*$/, "", unit)
        fo = unit_floor(own "/" stem, own, file ":" lineno)
        ft = unit_floor(unit, target, file ":" lineno)
        if (fo < 0 || ft < 0 || ft <= fo) next
        key = file " " header
        if (key in exc) { used[key] = 1; next }
        if ((own "/" stem) in unitfloor) own = own "/" stem
        printf "%s:%s: %s (floor %s) includes %s (floor %s)\n", file, lineno, own, fo, header, ft
        bad = 1
    }
    END {
        for (key in exc) {
            split(key, f, " ")
            n = split(f[1], parts, "/")
            if (parts[2] == "general" || parts[2] == "win32") {
                printf "%s: %s may hold no exception: %s\n", exceptions, parts[2], excline[key]
                bad = 1
            } else if (!(key in used)) {
                printf "%s: no upward include left for: %s\n", exceptions, excline[key]
                bad = 1
            }
        }
        if (bad) {
            print "check-layers: the floors of tools/layers.txt do not hold (see DESIGN.md \"Floors\")"
            exit 1
        }
    }'
