#!/usr/bin/env bash
# The package's prerm, its kvgamma path pointed at a stand-in program: on removal it ends
# every process that runs that program (also one whose file was replaced) and waits for
# them; an upgrade, and processes of other programs, are left alone.
# Usage: prerm_test.sh packaging/debian/prerm.in
set -euo pipefail
work=$(mktemp -d)
pids=()
cleanup() {
  kill "${pids[@]}" 2>/dev/null || true
  kill -CONT "${pids[@]}" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "prerm_test: $*" >&2
  failures=$((failures + 1))
}

sed "s|@KV_KVGAMMA@|$work/kvgamma|" "$1" >"$work/prerm"
cp "$(command -v sleep)" "$work/kvgamma"
cp "$(command -v sleep)" "$work/other"
alive() { kill -0 "$1" 2>/dev/null && [[ "$(ps -o stat= -p "$1")" != Z* ]]; }
# Until the process runs the program: before its exec it is still this shell.
running() {
  for _ in $(seq 100); do
    [[ "$(readlink "/proc/$1/exe")" == "$work/$2" ]] && return
    sleep 0.05
  done
  fail "process $1 never ran $2"
}

"$work/kvgamma" 600 &
first=$!
"$work/other" 600 &
other=$!
pids=("$first" "$other")
running "$first" kvgamma
running "$other" other
sh "$work/prerm" upgrade
alive "$first" || fail "an upgrade ended kvgamma"

# The first kvgamma's program file is replaced (an upgrade): it runs a deleted file; the
# second runs the new one, and is stopped.
cp "$work/kvgamma" "$work/kvgamma.new"
mv "$work/kvgamma.new" "$work/kvgamma"
"$work/kvgamma" 600 &
second=$!
pids+=("$second")
running "$second" kvgamma
# A stopped one (SIGSTOP, Ctrl-Z) ends too.
kill -STOP "$second"
sh "$work/prerm" remove || fail "prerm remove failed"
for pid in "$first" "$second"; do
  if alive "$pid"; then
    fail "kvgamma $pid still runs after prerm remove"
  else
    status=0
    wait "$pid" || status=$?
    [[ $status -eq 143 ]] || fail "kvgamma $pid ended with $status, not by SIGTERM (143)"
  fi
done
alive "$other" || fail "prerm remove ended a process of another program"

((failures == 0)) || exit 1
echo "prerm_test: the running kvgammas end on removal only"
