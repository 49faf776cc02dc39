#!/usr/bin/env bash
# Runs each libFuzzer target of the fuzz preset for SECONDS (default 60) from its seed
# corpus, under the address and undefined-behaviour sanitizers. New inputs go to a scratch
# folder; a crash, a leak or a sanitizer report fails the run and leaves the input in
# build/fuzz/artifacts. Prints the executions of each target. An input may take up to 60 s:
# quiescence searches of positions full of queens take seconds in this instrumented build
# (a fraction of a second in the Release build), and only a real hang runs longer.
#   usage: tools/run-fuzzers.sh [SECONDS] [WORKERS]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=${1:-60}
workers=${2:-1}
bin=$root/build/fuzz/tests/fuzz
mkdir -p build/fuzz/artifacts
status=0
for target in command_loop_fuzz position_fuzz; do
  case $target in
    command_loop_fuzz) seeds=$root/tests/fuzz/corpus/commands ;;
    position_fuzz) seeds=$root/tests/fuzz/corpus/positions ;;
  esac
  scratch=$(mktemp -d)
  work=$(mktemp -d)
  log=$(mktemp)
  if [ "$workers" -gt 1 ]; then
    parallel=(-fork="$workers" -ignore_crashes=0)
  else
    parallel=()
  fi
  # Each target runs in a folder of its own: the command loop's inputs may name files (a
  # debug log's), which land there and go with it, not in the tree.
  if ! (cd "$work" && "$bin/$target" "$scratch" "$seeds" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 \
      -print_final_stats=1 -artifact_prefix="$root/build/fuzz/artifacts/" "${parallel[@]}") >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "$target: FAILED (input in build/fuzz/artifacts)"
    status=1
  fi
  runs=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+).*/\1/p' "$log" | tail -1)
  [ -n "$runs" ] || runs=$(sed -nE 's/^#([0-9]+)(:|[[:space:]]+DONE).*/\1/p' "$log" | tail -1)
  echo "$target: ${runs:-?} inputs in ${seconds} s"
  rm -rf "$scratch" "$work" "$log"
done
exit $status
