#!/usr/bin/env bash
# Checks that a preset's sources compile, without making its build: the preset is configured into
# a scratch folder and its message headers are made, then the sources whose object files the
# pattern selects (a Python regular expression over the object's path in the build folder, such as
# '^fuzz/') are compiled with -fsyntax-only under the preset's own flags, as its compile commands
# give them, with the FLAGS given after the pattern (such as -I of a folder of generated sources
# that another build has made). Nothing is linked and no object is written.
#
#   bash tools/check-preset-compiles.sh PRESET SCRATCH PATTERN [FLAG...]
#
# JOBS=N compiles N sources at a time (default 2); CONFIGURE_ARGS are given to the configuration
# (such as -DKX_UNITY_BUILD=ON, which checks the test programs in their batches). Exits 77 when the
# preset's C++ compiler is not installed (the tests that run it count that as skipped).
set -euo pipefail
case ${1:-} in
  -h | --help)
    sed -n '2,/^set /{/^#/s/^# \{0,1\}//p}' "$0"
    exit 0
    ;;
esac
cd "$(dirname "$0")/.."
root=$(pwd)
if [ $# -lt 3 ]; then
  echo "usage: bash tools/check-preset-compiles.sh PRESET SCRATCH PATTERN [FLAG...]" >&2
  exit 2
fi
preset=$1
scratch=$2
pattern=$3
shift 3
jobs=${JOBS:-2}

# The preset's C++ compiler; a preset that CMakePresets.json does not define is a wrong argument,
# and so is a pattern that is no regular expression.
if ! compilador=$(/usr/bin/python3 -c '
import json, re, sys
try:
    re.compile(sys.argv[2])
except re.error as e:
    sys.exit("not a regular expression: %s (%s)" % (sys.argv[2], e))
for p in json.load(open("CMakePresets.json"))["configurePresets"]:
    if p["name"] == sys.argv[1]:
        print(p.get("cacheVariables", {}).get("CMAKE_CXX_COMPILER", "c++"))
        sys.exit(0)
sys.exit("no preset %s" % sys.argv[1])' "$preset" "$pattern"); then
  echo "usage: bash tools/check-preset-compiles.sh PRESET SCRATCH PATTERN [FLAG...]" >&2
  exit 2
fi
if ! command -v "$compilador" >/dev/null; then
  echo "$compilador is not installed: the preset $preset is not checked"
  exit 77
fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT
# shellcheck disable=SC2086
if ! cmake --preset "$preset" -B "$scratch" ${CONFIGURE_ARGS:-} >"$log" 2>&1; then
  cat "$log"
  echo "The $preset preset does not configure."
  exit 1
fi
if ! cmake --build "$scratch" --target kx_message_ids >"$log" 2>&1; then
  cat "$log"
  echo "The message headers of the $preset build cannot be made."
  exit 1
fi

# The precompiled headers that the selected sources include (the test programs share one) are
# made first: a source is checked against the header it is built with, and GCC reads the made one
# far faster than the header's own text.
capcaleres=$(/usr/bin/python3 - "$scratch/compile_commands.json" "$pattern" "$scratch" <<'PY'
import json, os, re, shlex, sys
entries = json.load(open(sys.argv[1]))
pattern = re.compile(sys.argv[2])
fets = set()
for e in entries:
    args = e["arguments"] if "arguments" in e else shlex.split(e["command"])
    if "-o" not in args or not pattern.search(args[args.index("-o") + 1]):
        continue
    for i, a in enumerate(args[:-1]):
        # GCC: -include HEADER, read from HEADER.gch; clang: -Xclang -include-pch -Xclang FILE.
        if a == "-include" and args[i + 1].endswith("cmake_pch.hxx"):
            fets.add(os.path.relpath(args[i + 1], os.path.realpath(sys.argv[3])) + ".gch")
        elif a == "-include-pch":
            fet = next((b for b in args[i + 1:] if b != "-Xclang"), "")
            if fet.endswith("cmake_pch.hxx.pch"):
                fets.add(os.path.relpath(fet, os.path.realpath(sys.argv[3])))
print("\n".join(sorted(fets)))
PY
)
if [ -n "$capcaleres" ]; then
  # shellcheck disable=SC2086
  if ! cmake --build "$scratch" --target $capcaleres >"$log" 2>&1; then
    cat "$log"
    echo "The precompiled headers of the $preset build cannot be made."
    exit 1
  fi
fi

# One command a line: the compile command with its output and object removed and
# -fsyntax-only added, run in the command's own folder.
ordres=$(/usr/bin/python3 - "$scratch/compile_commands.json" "$pattern" "$@" <<'PY'
import json, os, re, shlex, sys
entries = json.load(open(sys.argv[1]))
pattern = re.compile(sys.argv[2])
extra = sys.argv[3:]
for e in entries:
    # Assembler files (the setup program's package image) have nothing to check.
    if not e["file"].endswith((".c", ".cpp", ".cxx")):
        continue
    args = e["arguments"] if "arguments" in e else shlex.split(e["command"])
    objecte = e.get("output") or args[args.index("-o") + 1]
    if not pattern.search(objecte):
        continue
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
    out[1:1] = ["-fsyntax-only"] + extra
    print("cd " + shlex.quote(e["directory"]) + " && " + " ".join(shlex.quote(a) for a in out))
PY
)
n=$(printf '%s\n' "$ordres" | grep -c . || true)
if [ "$n" -eq 0 ]; then
  echo "The $preset preset compiles no source that $pattern selects."
  exit 1
fi
# Each line is one argument of its own, taken as it is.
if ! printf '%s\n' "$ordres" | xargs -P "$jobs" -d '\n' -n 1 bash -c 'eval "$1"' _ >"$log" 2>&1; then
  grep -E -A3 'error' "$log" | head -60 || true
  echo "Sources of the $preset build do not compile with $compilador (see above)."
  exit 1
fi
avisos=$(grep -c 'warning:' "$log" || true)
# The first 20 are shown; grep stops there itself, so no pipe breaks under pipefail.
grep -m 20 'warning:' "$log" || true
echo "The $preset preset configures and its $n sources selected by $pattern compile with $compilador ($avisos warnings)."
