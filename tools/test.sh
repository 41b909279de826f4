#!/usr/bin/env bash
# Builds everything the tests need under AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test. JOBS=N limits the build and the tests to N parallel jobs (default: every processor).
# Quiet when everything passes: the build's and the tests' full output is kept in build/dev/logs/
# and shown only for what failed. While it builds and tests, one line of progress (steps done of
# steps; entries done of entries and failures so far) is rewritten on a terminal, or printed every
# half minute when standard error is not one. The time of each phase is printed at the end. Where
# the compiler cache cannot be written (HOME unset or read-only), it builds without it and says so.
#
#   bash tools/test.sh        (JOBS=N: at most N parallel jobs; CI=1: the CI build, see the README)
set -euo pipefail
case ${1:-} in
  -h | --help)
    sed -n '2,/^set /{/^#/s/^# \{0,1\}//p}' "$0"
    exit 0
    ;;
esac
if [ $# -gt 0 ]; then
  echo "usage: bash tools/test.sh" >&2
  exit 2
fi
cd "$(dirname "$0")/.."
source tools/progress.sh
source tools/lib/compiler_cache.sh
jobs=${JOBS:-$(nproc)}
logs=build/dev/logs
# Interrupted (Ctrl-C): said on a line of its own, after the progress line, with the shell's code.
interromput() {
  trap - INT
  [ -t 2 ] && printf '\r\033[K' >&2
  echo "== Interrupted." >&2
  exit 130
}
trap interromput INT

start=$(date +%s)
last=$start
phases=""
phase() {
  local now
  now=$(date +%s)
  phases+=$(printf '%-10s %5d s' "$1" $((now - last)))$'\n'
  last=$now
}
report() {
  phases+=$(printf '%-10s %5d s' "total" $(($(date +%s) - start)))
  printf '\nTime by phase (%s jobs):\n%s\n' "$jobs" "$phases"
}
# Runs a command with its output in LOG and one line of progress read from that output by
# FUNCTION (tools/progress.sh) under TEXT; returns the command's status.
amb_progres() {
  local funcio=$1 text=$2 log=$3 estat
  shift 3
  set +e
  NINJA_STATUS='[%f/%t] ' "$@" 2>&1 | tee "$log" | "$funcio" "$text" "$log.fet"
  estat=${PIPESTATUS[0]}
  set -e
  # ninja catches Ctrl-C and exits with a status of its own, and the shell then runs no trap.
  if [ "$estat" -ge 128 ] || { [ "$estat" -ne 0 ] && tail -n 3 "$log" | grep -q 'interrupted by user'; }; then
    interromput
  fi
  return "$estat"
}
# Shows the end of a log and stops, with the phase times so far.
fail() {
  [ -t 2 ] && printf '\r\033[K' >&2
  echo "FAILED: $1 (full log: $2)" >&2
  tail -n "${3:-60}" "$2" >&2
  report
  exit 1
}

mkdir -p "$logs"
# What it does is said on the progress line; what apt-get says goes to the log.
bash tools/install-deps.sh test >"$logs/install.log" || fail "installing packages" "$logs/install.log"
cau_compilador
phase install

progres_fase "Checking the floors of the sources"
bash tools/check-layers.sh
# CI builds the test programs and the library in unity batches (the library's by the groups of
# cmake/library_unity_groups.txt, as the release preset, with its standard headers precompiled),
# which cuts most of the compile time, and the test code without debug information.
unity=OFF
[ -n "${CI:-}" ] && unity=ON
depuracio=ON
[ "$unity" = ON ] && depuracio=OFF
# The preset's compiler is clang 14; where it or its sanitizer runtime could not be installed,
# GCC makes the same build (slower to compile).
compilador=()
if ! command -v clang++-14 >/dev/null ||
  [ ! -f "$(clang++-14 -print-resource-dir 2>/dev/null)/lib/linux/libclang_rt.asan-x86_64.a" ]; then
  echo "clang 14 or its sanitizer runtime is not installed: GCC builds the tests." >&2
  compilador=(-DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++)
fi
progres_fase "Configuring (dev)"
cmake --preset dev "${compilador[@]}" -DKX_UNITY_BUILD="${KX_UNITY_BUILD:-$unity}" -DKX_UNITY_LIBRARY="${KX_UNITY_LIBRARY:-$unity}" \
  -DKX_LIBRARY_PCH="${KX_LIBRARY_PCH:-$unity}" -DKX_TEST_DEBUG_INFO="${KX_TEST_DEBUG_INFO:-$depuracio}" \
  >"$logs/configure.log" 2>&1 ||
  fail "configure" "$logs/configure.log"
phase configure

# Compiling and linking are timed apart: first every object file, then everything else.
mapfile -t objects < <(ninja -C build/dev -t targets all | sed -n 's/^\([^:]*\.o\): .*/\1/p')
if ! amb_progres progres_ninja "Compiling (dev)" "$logs/compile.log" ninja -C build/dev -j "$jobs" "${objects[@]}"; then
  # A unity batch can fail where its files compile alone (two files defining the same local
  # name): say so, and compile file by file so that the run still tests everything.
  if grep -q '/Unity/unity_' "$logs/compile.log" && [ "$unity" = ON ] && [ -z "${KX_UNITY_BUILD:-}${KX_UNITY_LIBRARY:-}" ]; then
    mv "$logs/compile.log" "$logs/compile-unity.log"
    grep -B2 -A6 'error:' "$logs/compile-unity.log" | head -40 >&2
    echo "Unity batches failed to compile (see $logs/compile-unity.log); compiling file by file." >&2
    echo "Run tools/unity-check.sh and add the files it prints to tests/unity_skip.txt." >&2
    unity=OFF
    cmake --preset dev "${compilador[@]}" -DKX_UNITY_BUILD=OFF -DKX_UNITY_LIBRARY=OFF -DKX_LIBRARY_PCH=OFF \
      >"$logs/configure.log" 2>&1 ||
      fail "configure" "$logs/configure.log"
    mapfile -t objects < <(ninja -C build/dev -t targets all | sed -n 's/^\([^:]*\.o\): .*/\1/p')
    amb_progres progres_ninja "Compiling (dev, file by file)" "$logs/compile.log" \
      ninja -C build/dev -j "$jobs" "${objects[@]}" || fail "compile" "$logs/compile.log" 80
  else
    fail "compile" "$logs/compile.log" 80
  fi
fi
phase compile
amb_progres progres_ninja "Linking (dev)" "$logs/link.log" cmake --build --preset dev -j "$jobs" ||
  fail "link" "$logs/link.log" 80
phase link

# CTest counts an entry whose tests were skipped (GTEST_SKIP: a missing Python package or tool) as
# passed and keeps its output only in the JUnit file, whole: the skips are read from there.
rm -f "$logs/tests.xml"
rc=0
amb_progres progres_ctest "Testing (dev)" "$logs/tests.log" \
  ctest --preset dev -j "$jobs" --timeout 300 --output-on-failure --output-junit "$PWD/$logs/tests.xml" \
  --test-output-size-passed 1048576 || rc=$?
phase tests
# The tests GoogleTest skipped ("[  SKIPPED ] N tests." of each entry) and the reasons it gave
# (the line after each "FILE:LINE: Skipped"), with the entries that gave each.
skips() {
  [ -f "$logs/tests.xml" ] || return 0
  /usr/bin/python3 - "$logs/tests.xml" <<'PY'
import collections, re, sys, xml.etree.ElementTree as ET
total, motius = 0, collections.OrderedDict()
for cas in ET.parse(sys.argv[1]).getroot().iter('testcase'):
    sortida = cas.findtext('system-out') or ''
    total += sum(int(n) for n in re.findall(r'^\[  SKIPPED \] (\d+) tests?\.$', sortida, re.M))
    for motiu in re.findall(r'^\S+:\d+: Skipped\n(.*)$', sortida, re.M):
        motius.setdefault(motiu.strip() or '(no reason given)', []).append(cas.get('name'))
if total:
    print(f'{total} tests skipped, by reason (count, reason, CTest entries):')
    for motiu, entrades in sorted(motius.items(), key=lambda m: -len(m[1])):
        noms = sorted(set(entrades))
        llista = ', '.join(noms[:3]) + (f' and {len(noms) - 3} more' if len(noms) > 3 else '')
        print(f'{len(entrades):6d}  {motiu}  ({llista})')
PY
}
entries=$(grep -c ' Test *#' "$logs/tests.log" || true)
tests=$(cat build/dev/tests/*/test_*_suites.cmake.count 2>/dev/null | awk '{n += $1} END {print n + 0}')
if [ $rc -ne 0 ]; then
  # Everything but the passing lines: the output of each failed entry and CTest's summary.
  grep -v -E '^ *[0-9]+/[0-9]+ Test *#[0-9]+: .* Passed' "$logs/tests.log" >&2
  skips >&2
  report
  exit $rc
fi
grep -E 'tests passed|Total Test time' "$logs/tests.log"
skipped=$(skips)
if [ -n "$skipped" ]; then
  echo "$tests GoogleTest tests (in $entries CTest entries with the fuzz replays and the demonstration): none failed, $(sed -n '1s/ .*//p' <<<"$skipped") skipped"
  echo "$skipped"
else
  echo "$tests GoogleTest tests (in $entries CTest entries with the fuzz replays and the demonstration): all passed"
fi
report
