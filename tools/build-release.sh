#!/usr/bin/env bash
# Builds targets of the release preset quietly: the build's output is shown only when it fails.
# While it builds, one line of progress (steps done of steps) is rewritten on a terminal; when
# standard error is not a terminal, a line is printed every half minute instead.
#
#   bash tools/build-release.sh TARGET...     (JOBS=N: at most N parallel jobs)
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/progress.sh
jobs=${JOBS:-$(nproc)}
log=$(mktemp /tmp/kx-release-build.XXXXXX)
trap 'rm -f "$log" "$log.fet"' EXIT
falla() {
  [ -t 2 ] && printf '\r\033[K' >&2
  cat "$log"
  echo "== The build failed." >&2
  exit 1
}
{ bash tools/install-deps.sh && cmake --preset release; } >"$log" 2>&1 || falla
inici=$(date +%s)
# ninja writes "[N/M] what" a line when its output is not a terminal.
set +e
NINJA_STATUS='[%f/%t] ' cmake --build --preset release -j "$jobs" --target "$@" 2>&1 | tee -a "$log" |
  progres_ninja "Building $* (release)" "$log.fet"
estat=${PIPESTATUS[0]}
set -e
[ "$estat" -eq 0 ] || falla
# A build that took a while says so once it is done.
if [ -s "$log.fet" ] && [ $(($(date +%s) - inici)) -ge 30 ]; then
  echo "== Built $* (release): $(cat "$log.fet")" >&2
fi
