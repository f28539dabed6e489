#!/usr/bin/env bash
# Sets up, builds and runs Kelvo's virtual screen, kvscreen: in a window when a display is
# there, else into PNG files in the directory this command was started from. Night mode is
# switched on as it starts; kvctl switches it off and on again from another terminal.
set -euo pipefail
started_in=$(pwd)
cd "$(dirname "$0")/.."
repo=$(pwd)
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)"
cd "$started_in"
exec "$repo/build/release/bin/kvscreen" --night on "$@"
