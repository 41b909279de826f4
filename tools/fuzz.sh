#!/usr/bin/env bash
# Builds the fuzz targets (preset `fuzz`: clang 14, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each of them for SECONDS seconds (a whole number, 1 or
# more), one after the other. Ctrl-C ends the targets running and says so (exit 130).
#
#   bash tools/fuzz.sh SECONDS [TARGET...]
#
# KX_FUZZ_JOBS=N runs N targets at a time (default 1; each target uses one core); JOBS=N builds
# with at most N parallel jobs (default: every processor, at most 6).
#
# It first installs the Debian packages of the fuzz job that are missing (tools/install-deps.sh
# fuzz: what builds the library, and clang 14 with its libFuzzer and sanitizer runtimes). While it
# installs, configures and builds, one line of progress is shown; their output is kept in
# build/fuzz/logs/ (install.log, configure.log, build.log) and shown when one of them fails. Where
# the compiler cache cannot be written (HOME unset or read-only), it builds without it and says so.
#
# Each target starts from its committed seeds (fuzz/seeds/<target>/) and regression inputs
# (fuzz/regressions/<target>/), with its dictionary when it has one (fuzz/dicts/<target>.dict),
# and grows a working corpus in build/fuzz/corpus/<target>/. A
# finding is written to build/fuzz/findings/<target>/ and makes the script fail; minimise it with
# `build/fuzz/fuzz/kx_fuzz_<target> -minimize_crash=1 -runs=10000 FILE` and add it to
# fuzz/regressions/<target>/ with the mend. At the end one line per target tells its executions.
set -euo pipefail
case ${1:-} in
  -h | --help)
    sed -n '2,/^set /{/^#/s/^# \{0,1\}//p}' "$0"
    exit 0
    ;;
esac
cd "$(dirname "$0")/.."
root=$(pwd)

# SECONDS is a positive integer: 0 would fuzz the first target for ever.
if [ $# -lt 1 ] || ! [[ "$1" =~ ^0*[1-9][0-9]*$ ]]; then
  echo "usage: bash tools/fuzz.sh SECONDS [TARGET...]" >&2
  exit 2
fi
seconds=$1
shift
# The targets are those listed in fuzz/CMakeLists.txt; another name is refused before anything is
# installed or built.
all_targets=$(sed -n '/^set(KX_FUZZ_TARGETS/,/)/p' fuzz/CMakeLists.txt | sed 's/set(KX_FUZZ_TARGETS//; s/)//' | tr -s ' \n' ' ')
for t in "$@"; do
  if [[ " $all_targets " != *" $t "* ]]; then
    echo "unknown target: $t" >&2
    echo "usage: bash tools/fuzz.sh SECONDS [TARGET...]" >&2
    exit 2
  fi
done

source tools/progress.sh
source tools/lib/compiler_cache.sh
# Ctrl-C: the jobs running targets are ended, each ending its target, and waited for; said on a
# line of its own, after the progress line, with the shell's code.
interromput() {
  trap - INT
  local fills
  fills=$(jobs -p)
  if [ -n "$fills" ]; then
    # shellcheck disable=SC2086
    kill -TERM $fills 2>/dev/null || true
    wait
  fi
  [ -t 2 ] && printf '\r\033[K' >&2
  echo "== Interrupted." >&2
  exit 130
}
trap interromput INT
logs=$root/build/fuzz/logs
mkdir -p "$logs"
# Shows a phase's log and stops.
falla() {
  [ -t 2 ] && printf '\r\033[K' >&2
  cat "$1" >&2
  echo "== $2 failed (log: $1)" >&2
  exit 1
}
# The fuzz job's packages: the build's and clang 14 with its libFuzzer and sanitizer runtimes and
# the symbolizer. What it does is said on the progress line; what apt-get says goes to the log.
bash tools/install-deps.sh fuzz >"$logs/install.log" || falla "$logs/install.log" "Installing packages"
cau_compilador

jobs=${JOBS:-$(nproc)}
[ "$jobs" -gt 6 ] && jobs=6
progres_fase "Configuring (fuzz)"
cmake --preset fuzz >"$logs/configure.log" 2>&1 || falla "$logs/configure.log" "Configuring"
set +e
NINJA_STATUS='[%f/%t] ' cmake --build --preset fuzz -j "$jobs" 2>&1 | tee "$logs/build.log" |
  progres_ninja "Building the fuzz targets" "$logs/build.log.fet"
estat=${PIPESTATUS[0]}
set -e
[ "$estat" -eq 0 ] || falla "$logs/build.log" "The build"
rm -f "$logs/build.log.fet"

targets=("$@")
[ ${#targets[@]} -eq 0 ] && read -r -a targets <<<"$all_targets"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
command -v llvm-symbolizer-14 >/dev/null && export ASAN_SYMBOLIZER_PATH=$(command -v llvm-symbolizer-14)

run_target() {
  local t=$1
  local exe=$root/build/fuzz/fuzz/kx_fuzz_$t
  local corpus=$root/build/fuzz/corpus/$t
  local findings=$root/build/fuzz/findings/$t
  local log=$root/build/fuzz/logs/$t.log
  mkdir -p "$corpus" "$findings"
  local status=0
  # A target's dictionary (fuzz/dicts/<target>.dict) gives it the tokens its input is made of.
  local dict=()
  [ -f "$root/fuzz/dicts/$t.dict" ] && dict=(-dict="$root/fuzz/dicts/$t.dict")
  # Stopped (Ctrl-C, or ended by the script), this job ends its target and waits for it. Ctrl-C
  # and the script's own TERM come together: a second signal would cut the wait short and leave
  # the target running after the job, so both are ignored from then on, and the job waits until
  # no target of its runs.
  trap 'trap "" INT TERM; kill -TERM $(jobs -p) 2>/dev/null; while [ -n "$(jobs -rp)" ]; do wait; done; exit 143' INT TERM
  "$exe" -max_total_time="$seconds" -timeout=20 -malloc_limit_mb=1024 -rss_limit_mb=2048 -max_len=8192 \
    -print_final_stats=1 -artifact_prefix="$findings/" "${dict[@]}" \
    "$corpus" "$root/fuzz/seeds/$t" "$root/fuzz/regressions/$t" >"$log" 2>&1 &
  wait $! || status=$?
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ "$status" -ne 0 ]; then
    echo "$t: FINDING after ${runs:-?} executions (see $log and $findings/)" >"$root/build/fuzz/logs/$t.result"
  else
    echo "$t: ${runs:-?} executions in ${seconds} s, no finding" >"$root/build/fuzz/logs/$t.result"
  fi
}

for t in "${targets[@]}"; do
  if [ ! -x "$root/build/fuzz/fuzz/kx_fuzz_$t" ]; then
    echo "unknown target: $t" >&2
    exit 2
  fi
done
parallel=${KX_FUZZ_JOBS:-1}
started=$(date -u '+%Y-%m-%d %H:%M UTC')
for t in "${targets[@]}"; do
  rm -f "$root/build/fuzz/logs/$t.result"
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  echo "== $t: ${seconds} s"
  run_target "$t" &
done
wait

failed=0
echo
echo "Fuzzing started $started, ${seconds} s per target:"
for t in "${targets[@]}"; do
  line=$(cat "$root/build/fuzz/logs/$t.result" 2>/dev/null || echo "$t: no result")
  echo "  $line"
  case "$line" in *FINDING*|*"no result"*) failed=1 ;; esac
done
exit $failed
