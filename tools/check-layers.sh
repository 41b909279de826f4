#!/usr/bin/env bash
# Keeps the floors of tools/layers.txt: every `#include "folder/..."` of a unit under src/ or apps/
# names a folder of the unit's own floor or of a floor below (a sub-floor such as "6.1" counts as a
# floor of its own, compared as a number), unless tools/layer-exceptions.txt lists that pair of
# files (an absent or empty file lists none: there are none today). Fails (exit 1) with the file,
# the line and both floors of each upward include, for a folder that has no floor, and for an
# exception that no longer matches an upward include or that names general or win32 (which hold
# no exceptions).
set -euo pipefail
cd "$(dirname "$0")/.."
grep -rnH --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.c' \
    -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"/]+/[^"]*"' src apps |
    awk -v layers=tools/layers.txt -v exceptions=tools/layer-exceptions.txt '
    BEGIN {
        while ((getline line < layers) > 0) {
            sub(/#.*/, "", line)
            if (split(line, f, " ") >= 2) floor[f[1]] = f[2]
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
        fo = folder_floor(own, file ":" lineno)
        ft = folder_floor(target, file ":" lineno)
        if (fo < 0 || ft < 0 || ft <= fo) next
        key = file " " header
        if (key in exc) { used[key] = 1; next }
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
