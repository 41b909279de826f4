#!/usr/bin/env bash
# Checks the fuzz build without making it: the preset `fuzz` (clang 14) is configured into a
# scratch folder and its message headers are made, then the sources of the fuzz targets
# (fuzz/*.cpp: the entry points, their support and the seed writer) are compiled with
# -fsyntax-only under the preset's own flags, as its compile commands give them. With --all every
# source of the library is compiled so as well (several minutes; a full fuzz build takes far
# longer). Nothing is linked and no object is written.
#
#   bash tools/check-fuzz-build.sh [--all] [SCRATCH]
#
# SCRATCH defaults to build/fuzz-check. JOBS=N compiles N sources at a time (default 2). Exits
# 77 when clang++-14 is not installed (the test that runs it counts that as skipped).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

todes=0
if [ "${1:-}" = "--all" ]; then
  todes=1
  shift
fi
scratch=${1:-$root/build/fuzz-check}
jobs=${JOBS:-2}

if ! command -v clang++-14 >/dev/null || ! command -v clang-14 >/dev/null; then
  echo "clang-14 is not installed: the fuzz build is not checked (bash tools/fuzz.sh installs it)"
  exit 77
fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! cmake --preset fuzz -B "$scratch" >"$log" 2>&1; then
  cat "$log"
  echo "The fuzz preset does not configure."
  exit 1
fi
if ! cmake --build "$scratch" --target kx_message_ids >"$log" 2>&1; then
  cat "$log"
  echo "The message headers of the fuzz build cannot be made."
  exit 1
fi

# One command a line: the compile command with its output and object removed and
# -fsyntax-only added, run in the command's own folder.
ordres=$(/usr/bin/python3 - "$scratch/compile_commands.json" "$root" "$todes" <<'PY'
import json, os, shlex, sys
entries = json.load(open(sys.argv[1]))
root, all_sources = sys.argv[2], sys.argv[3] == "1"
for e in entries:
    source = os.path.normpath(e["file"])
    if not all_sources and not source.startswith(os.path.join(root, "fuzz") + os.sep):
        continue
    args = e["arguments"] if "arguments" in e else shlex.split(e["command"])
    out, i = [], 0
    while i < len(args):
        if args[i] == "-o" or args[i] in ("-MF", "-MT", "-MQ"):
            i += 2
            continue
        if args[i] in ("-MD", "-MMD", "-c"):
            i += 1
            continue
        out.append(args[i])
        i += 1
    # The compiler launcher (ccache) caches no syntax check.
    if out and os.path.basename(out[0]) == "ccache":
        out = out[1:]
    out.insert(1, "-fsyntax-only")
    print("cd " + shlex.quote(e["directory"]) + " && " + " ".join(shlex.quote(a) for a in out))
PY
)
n=$(printf '%s\n' "$ordres" | grep -c . || true)
if [ "$n" -eq 0 ]; then
  echo "The fuzz preset compiles no source."
  exit 1
fi
# Each line is one argument of its own, taken as it is.
if ! printf '%s\n' "$ordres" | xargs -P "$jobs" -d '\n' -n 1 bash -c 'eval "$1"' _ >"$log" 2>&1; then
  grep -E -A3 'error' "$log" | head -60 || true
  echo "Sources of the fuzz build do not compile with clang 14 (see above)."
  exit 1
fi
avisos=$(grep -c 'warning:' "$log" || true)
[ "$avisos" -gt 0 ] && grep 'warning:' "$log" | head -20
echo "The fuzz preset configures and its $n sources compile with clang 14 ($avisos warnings)."
