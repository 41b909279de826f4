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
# grid steps, seeds from 1.
set -euo pipefail
case ${1:-} in
  -h | --help)
    sed -n '2,/^set /{/^#/s/^# \{0,1\}//p}' "$0"
    exit 0
    ;;
esac
cd "$(dirname "$0")/.."
bash tools/build-release.sh node_placement
exec build/release/tools/node_placement/node_placement "$@"
