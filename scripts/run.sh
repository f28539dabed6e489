#!/usr/bin/env bash
# Sets up, builds and runs Kelvo's virtual screen, kvscreen: in a window when a display is
# there, else into PNG files in the directory this command was started from. Night mode is
# switched on as it starts; with a display the control panel, kelvo2, opens beside it.
set -euo pipefail
started_in=$(pwd)
cd "$(dirname "$0")/.."
repo=$(pwd)
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)"
cd "$started_in"
if [[ -z "${DISPLAY:-}" ]]; then
  exec "$repo/build/release/bin/kvscreen" --night on "$@"
fi
# With a display, the control panel runs beside the virtual screen: what it changes shows
# on the screen's next redraw. It ends with the screen.
"$repo/build/release/bin/kelvo2" &
panel=$!
trap 'kill "$panel" 2>/dev/null || true' EXIT
"$repo/build/release/bin/kvscreen" --night on "$@"
