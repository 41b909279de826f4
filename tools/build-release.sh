#!/usr/bin/env bash
# Builds targets of the release preset quietly: the build's output is shown only when it fails.
# While it builds, one line of progress (steps done of steps) is rewritten on a terminal; when
# standard error is not a terminal, a line is printed every half minute instead.
#
#   bash tools/build-release.sh TARGET...     (JOBS=N: at most N parallel jobs)
#
# It first installs the Debian packages that are missing (tools/install-deps.sh: those that build
# the programs, and for a benchmark those that the benchmarks compare with). The preset is
# configured only when build/release has no build yet or CMakePresets.json changed since. Where
# the compiler cache cannot be written (HOME unset or read-only), it builds without it and says
# so. Ctrl-C stops it with "Interrupted." on a line of its own (exit 130).
set -euo pipefail
case ${1:-} in
  -h | --help)
    sed -n '2,/^set /{/^#/s/^# \{0,1\}//p}' "$0"
    exit 0
    ;;
esac
# Targets only: an option or an empty name is no target.
uso=$(($# == 0))
for t in "$@"; do
  [[ -z $t || $t == -* ]] && uso=1
done
if [ "$uso" = 1 ]; then
  echo "usage: bash tools/build-release.sh TARGET..." >&2
  exit 2
fi
cd "$(dirname "$0")/.."
source tools/progress.sh
source tools/lib/compiler_cache.sh
jobs=${JOBS:-$(nproc)}
log=$(mktemp /tmp/kx-release-build.XXXXXX)
trap 'rm -f "$log" "$log.fet"' EXIT
# Interrupted (Ctrl-C): said on a line of its own, after the progress line, with the shell's code;
# by the caller instead when it says so (KX_INTERRUPCIO_CALLADA=1: tools/run.sh).
interromput() {
  trap - INT
  if [ -z "${KX_INTERRUPCIO_CALLADA:-}" ]; then
    [ -t 2 ] && printf '\r\033[K' >&2
    echo "== Interrupted." >&2
  fi
  exit 130
}
trap interromput INT
falla() {
  [ -t 2 ] && printf '\r\033[K' >&2
  cat "$log"
  echo "== The build failed." >&2
  exit 1
}
# The programs need what builds them; anything else (a benchmark) what the benchmarks compare with.
feina=build
for t in "$@"; do
  case $t in inst_kxr | kx_demo | keraxon) ;; *) feina=bench ;; esac
done
# What it does is said on the progress line (standard error); what apt-get says goes to the log.
bash tools/install-deps.sh "$feina" >"$log" || falla
cau_compilador
# Each configuration writes build.ninja again; ninja configures again by itself when a file of
# the build (a CMakeLists.txt) changed, but it does not know the presets.
if [ ! -f build/release/build.ninja ] || [ CMakePresets.json -nt build/release/build.ninja ]; then
  progres_fase "Configuring (release)"
  cmake --preset release >>"$log" 2>&1 || falla
fi
inici=$(date +%s)
# ninja writes "[N/M] what" a line when its output is not a terminal.
set +e
NINJA_STATUS='[%f/%t] ' cmake --build --preset release -j "$jobs" --target "$@" 2>&1 | tee -a "$log" |
  progres_ninja "Building $* (release)" "$log.fet"
estat=${PIPESTATUS[0]}
set -e
# ninja catches Ctrl-C and exits with a status of its own, and the shell then runs no trap.
if [ "$estat" -ge 128 ] || { [ "$estat" -ne 0 ] && tail -n 3 "$log" | grep -q 'interrupted by user'; }; then
  interromput
fi
[ "$estat" -eq 0 ] || falla
# A build that took a while says so once it is done.
if [ -s "$log.fet" ] && [ $(($(date +%s) - inici)) -ge 30 ]; then
  echo "== Built $* (release): $(cat "$log.fet")" >&2
fi
