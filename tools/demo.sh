#!/usr/bin/env bash
# Runs the demonstration program of the release build: it starts the library, loads the message
# tables and prints a message in each of the three languages.
set -euo pipefail
cd "$(dirname "$0")/.."
demo=build/release/apps/kx_demo/kx_demo
if [ ! -x "$demo" ]; then
  echo "$demo is missing: build the release preset first (bash tools/run.sh)" >&2
  exit 1
fi
exec "$demo" "$@"
