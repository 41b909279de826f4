#!/usr/bin/env bash
# Checks where the lines-to-arcs run places its nodes, on random sets of segments in every
# intersection mode: builds the release program tools/node_placement (quietly) and runs it. A
# node farther than the precision from a line it joins, where a place within the precision of all
# its lines exists, is a fault; the program prints the faults of each set and mode, the farthest
# node and a digest of the pieces, and exits 1 when some set has a fault. With --reduce it also cuts
# each set with a fault down to the fewest lines that still show it. About a second a set of 300
# lines on one processor. JOBS=N builds with at most N parallel jobs.
# It measures every point of the input lines against the pieces too (the farthest is printed per
# set and mode): one farther than the precision from all of them, where another mode keeps it
# within the precision, is a fault as well (a stretch of its line lost).
#
#   bash tools/node-placement.sh [--reduce] [SETS [LINES [PRECISION [SIDE [FIRST]]]]]
#
# Defaults: 17 sets of 300 lines, precision 0.0015, ends on a grid of 0.001 in a square of 1000
# grid steps, seeds from 1. Each is checked before anything is installed or built:
#   SETS       a whole number from 1, the seeds FIRST to FIRST + SETS - 1 at most 4294967295
#   LINES      1 to 10000 (the time grows faster than its square: 1000 lines take minutes a set)
#   PRECISION  a decimal number from 0.000001 to 1000000
#   SIDE       1 to 1000000000
#   FIRST      1 to 4294967295
set -euo pipefail
case ${1:-} in
  -h | --help)
    sed -n '2,/^set /{/^#/s/^# \{0,1\}//p}' "$0"
    exit 0
    ;;
esac
us() {
  [ -z "${1:-}" ] || echo "tools/node-placement.sh: $1" >&2
  echo "usage: bash tools/node-placement.sh [--reduce] [SETS [LINES [PRECISION [SIDE [FIRST]]]]]" >&2
  exit 2
}
# NAME VALUE MIN MAX: a whole number written with digits alone, from MIN to MAX.
enter() {
  if ! [[ $2 =~ ^[0-9]{1,10}$ ]] || ((10#$2 < $3 || 10#$2 > $4)); then
    us "$1 is a whole number from $3 to $4, not '$2'"
  fi
}
args=("$@")
[ "${1:-}" != --reduce ] || shift
[ $# -le 5 ] || us
[ $# -lt 1 ] || enter SETS "$1" 1 4294967295
[ $# -lt 2 ] || enter LINES "$2" 1 10000
# PRECISION: digits with a point perhaps, compared as its whole part and its decimals.
if [ $# -ge 3 ]; then
  [[ $3 == *[0-9]* && $3 =~ ^([0-9]{0,7})(\.([0-9]*))?$ ]] || us "PRECISION is a decimal number from 0.000001 to 1000000, not '$3'"
  enters=$((10#0${BASH_REMATCH[1]})) decimals=${BASH_REMATCH[3]}000000
  if ((enters == 0 && 10#${decimals:0:6} == 0)) || ((enters > 1000000)) ||
    { ((enters == 1000000)) && [[ $decimals == *[1-9]* ]]; }; then
    us "PRECISION is a decimal number from 0.000001 to 1000000, not '$3'"
  fi
fi
[ $# -lt 4 ] || enter SIDE "$4" 1 1000000000
[ $# -lt 5 ] || enter FIRST "$5" 1 4294967295
(($# < 1 || 10#${5:-1} + 10#${1:-1} - 1 <= 4294967295)) || us "the seeds FIRST to FIRST + SETS - 1 pass 4294967295"
cd "$(dirname "$0")/.."
bash tools/build-release.sh node_placement
exec build/release/tools/node_placement/node_placement "${args[@]}"
