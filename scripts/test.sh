#!/usr/bin/env bash
# Sets up, builds with the address and undefined-behaviour sanitizers and runs every
# test; also builds the filter library for 32-bit x86 and checks its record layout.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)

cmake -S . -B build/m32 -G Ninja -DKELVO_LAYOUT_ONLY=ON -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS=-m32 >/dev/null
cmake --build build/m32 -j "$jobs"
build/m32/bin/layout_check

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Asan >/dev/null
cmake --build build/asan -j "$jobs"
cd build/asan
ctest --output-on-failure -j "$jobs"
