#!/usr/bin/env bash
# Sets up, builds and runs Kelvo's virtual screen, kvscreen: in a window when a display is
# there, else into PNG files in the current directory.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)"
exec build/release/bin/kvscreen "$@"
