#!/usr/bin/env bash
# Runs the history store benchmarks of two builds side by side, at the same
# time on the same fixtures (each on its own copies), and prints both tables
# with the load average before and after.
#   tests/bench/history_compare.sh <before>/history_bench <after>/history_bench [filter]
# The fixtures (100,000 and 1,000,000 dictations) are built once into
# $TMPDIR/quelvar-bench by whichever binary needs them first.
set -euo pipefail
before=$1
after=$2
filter=${3:-'BM_(InsertOne|Page|SearchPage|SearchCount|DeleteOne|Statistics|Import|Prune)/'}
out=$(mktemp -d)
# Build the fixtures once before the two runs start.
"$after" --benchmark_filter='BM_FileSize' > /dev/null
echo "load before: $(cat /proc/loadavg)"
"$before" --benchmark_filter="$filter" --benchmark_repetitions=1 > "$out/before.txt" 2>&1 &
pid_before=$!
"$after" --benchmark_filter="$filter" --benchmark_repetitions=1 > "$out/after.txt" 2>&1 &
pid_after=$!
wait "$pid_before" "$pid_after"
echo "load after: $(cat /proc/loadavg)"
for side in before after; do
    echo "=== $side"
    grep -E '^(BM_|Load)' "$out/$side.txt"
done
rm -rf "$out"
