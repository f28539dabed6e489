#!/usr/bin/env bash
# Sets up, builds a Release build and runs the benchmarks, reporting medians of five
# repetitions and each comparison with its goal.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target filter_bench host_bench kvgamma_bench
# Other work on the machine moves the in-cache numbers most: say how busy it is.
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
build/release/bin/filter_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@"
build/release/bin/host_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@"
# kvgamma on Xvfb: each run starts a server and kvgamma of its own, so no repetitions.
build/release/bin/kvgamma_bench "$@"
