#!/usr/bin/env bash
# Builds the programs and runs the main job: the setup program, unattended, into a scratch folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
exec bash tools/demo.sh
