#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz) with clang in build/fuzz and runs each one for
# SECONDS (default 60), as many at once as the machine has cores. Each starts from the seed
# corpus in tests/fuzz/corpus and keeps what it finds in build/fuzz/corpus; a crash, leak,
# timeout or sanitizer report leaves its reproducer in build/fuzz/findings and makes the
# script fail. Prints per target the executions, the units added and the coverage reached.
#
#   bash scripts/fuzz.sh [SECONDS]
#   FUZZ_JOBS=N: N targets at once; FUZZ_TARGETS="png profile": only these targets
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "usage: scripts/fuzz.sh [SECONDS]" >&2; exit 2; }

bash scripts/setup.sh clang
cmake -S . -B build/fuzz -G Ninja -DKELVO_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/fuzz

mkdir -p build/fuzz/findings build/fuzz/logs
run_target() {
  local target=$1 corpus=build/fuzz/corpus/$1 log=build/fuzz/logs/$1.log
  mkdir -p "$corpus"
  local status=0
  build/fuzz/bin/fuzz_"$target" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
    -rss_limit_mb=2048 -artifact_prefix=build/fuzz/findings/"$target"- \
    "$corpus" tests/fuzz/corpus/"$target" >"$log" 2>&1 || status=$?
  local runs added coverage
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  added=$(sed -n 's/^stat::new_units_added: *//p' "$log")
  coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2 || true)
  if [[ $status -eq 0 ]]; then
    printf '%-12s %10s runs  %6s units added  coverage %s\n' "$target" "${runs:-?}" "${added:-?}" "${coverage:-?}"
  else
    printf '%-12s FAILED after %s runs: see %s and build/fuzz/findings\n' "$target" "${runs:-?}" "$log"
  fi
  return "$status"
}

targets=()
for source in tests/fuzz/*_fuzz.cpp; do
  name=${source##*/}
  targets+=("${name%_fuzz.cpp}")
done
if [[ -n "${FUZZ_TARGETS:-}" ]]; then
  read -r -a targets <<<"$FUZZ_TARGETS"
fi
cores=${FUZZ_JOBS:-$(nproc)}  # targets run at once
failed=0
running=0
for target in "${targets[@]}"; do
  if (( running >= cores )); then
    wait -n || failed=1
    running=$((running - 1))
  fi
  run_target "$target" &
  running=$((running + 1))
done
while (( running > 0 )); do
  wait -n || failed=1
  running=$((running - 1))
done
exit "$failed"
