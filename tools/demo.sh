#!/usr/bin/env bash
# Builds (quietly, with one line of progress) and runs the demonstration program of the release
# build: it starts the library, loads the message tables and prints a message in each of the three
# languages. JOBS=N builds with at most N parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/build-release.sh kx_demo
exec build/release/apps/kx_demo/kx_demo "$@"
