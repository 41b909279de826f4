#!/usr/bin/env bash
# Builds everything under AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
# JOBS=N limits the build and the tests to N parallel jobs (default: every processor).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/check-layers.sh
bash tools/install-deps.sh
jobs=${JOBS:-$(nproc)}
cmake --preset dev
cmake --build --preset dev -j "$jobs"
ctest --preset dev -j "$jobs" --timeout 300
