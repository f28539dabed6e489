#!/usr/bin/env bash
# Sets up, builds with the address and undefined-behaviour sanitizers and runs every
# test; also builds the filter library for 32-bit x86, which checks its record layout,
# runs the configuration race test under ThreadSanitizer, builds every fuzzer and runs
# each for a few seconds, and builds and checks the Debian package.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)

# The 32-bit build is the layout check: its static_asserts hold only when every record
# has the chain's byte offsets. It is compiled and linked, never run, since many kernels
# run no 32-bit programs.
if echo 'int main() { return 0; }' | c++ -m32 -x c++ -o /dev/null - 2>/dev/null; then
  cmake -S . -B build/m32 -G Ninja -DKELVO_LAYOUT_ONLY=ON -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS=-m32 >/dev/null
  cmake --build build/m32 -j "$jobs"
  echo "32-bit record layout: checked by the -m32 build (compiled only, not run)"
else
  echo "32-bit record layout: skipped, this compiler cannot build for 32-bit x86"
fi

# The configuration race test again under ThreadSanitizer, which fails it on any data race.
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Tsan >/dev/null
cmake --build build/tsan -j "$jobs" --target robustness_config_race_tests
TSAN_OPTIONS=halt_on_error=1 build/tsan/bin/robustness_config_race_tests --gtest_brief=1

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Asan >/dev/null
cmake --build build/asan -j "$jobs"
cd build/asan
ctest --output-on-failure -j "$jobs"
cd ../..

# Every fuzzer built and run for a few seconds, so that none stops building unnoticed.
bash scripts/fuzz.sh 5

# The Debian package, from a Release build of its own in build/package (the shipped
# programs only, not the tests), and what it holds and lintian says of it.
package=$(bash scripts/package.sh)
bash tests/install/check_package.sh "$package"
