#!/usr/bin/env bash
# Builds (quietly, with one line of progress) and runs the demonstration program of the release
# build: it starts the library, loads the message tables and prints a message in each of the three
# languages. JOBS=N builds with at most N parallel jobs.
#
#   bash tools/demo.sh [ARGUMENTS...]     (arguments go to the demonstration program)
set -euo pipefail
case ${1:-} in
  -h | --help)
    sed -n '2,/^set /{/^#/s/^# \{0,1\}//p}' "$0"
    exit 0
    ;;
esac
cd "$(dirname "$0")/.."
bash tools/build-release.sh kx_demo
exec build/release/apps/kx_demo/kx_demo "$@"
