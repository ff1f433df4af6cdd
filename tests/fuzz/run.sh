#!/usr/bin/env bash
# Runs both fuzz targets of the `fuzz` preset for SECONDS in all (default 60):
# two thirds on the opening and splice, one third on list and inspect. New
# inputs collect under build/fuzz/corpus-*, never in the committed seeds.
#   bash tests/fuzz/run.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${1:-60}
build=build/fuzz
for target in splice_fuzzer cli_fuzzer; do
  if [[ $target == splice_fuzzer ]]; then share=$((seconds * 2 / 3)); else share=$((seconds - seconds * 2 / 3)); fi
  mkdir -p "$build/corpus-$target"
  log="$build/$target.log"
  "$build/tests/fuzz/$target" -max_total_time="$share" -max_len=8192 -print_final_stats=1 -artifact_prefix="$build/" \
    "$build/corpus-$target" tests/fuzz/corpus >"$log" 2>&1 || { tail -n 60 "$log"; exit 1; }
  echo "$target: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') executions in ${share} s"
done
