#!/usr/bin/env bash
# Runs the fuzz targets of the `fuzz` preset for SECONDS of wall time in all
# (default 60): the two in-memory targets side by side, one per core, then
# the target that goes through the real file system for a twelfth of the
# time, as its executions are a hundred times slower. New inputs collect
# under build/fuzz/corpus-*, never in the committed seeds.
#   bash tests/fuzz/run.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${1:-60}
build=build/fuzz
realfs_share=$(( seconds / 12 > 0 ? seconds / 12 : 1 ))
memory_share=$(( seconds - realfs_share ))

fuzz() {  # target seconds
  local target=$1 share=$2 log="$build/$1.log"
  mkdir -p "$build/corpus-$target"
  if ! "$build/tests/fuzz/$target" -max_total_time="$share" -print_final_stats=1 -artifact_prefix="$build/$target-" \
      "$build/corpus-$target" tests/fuzz/corpus >"$log" 2>&1; then
    tail -n 60 "$log"
    return 1
  fi
  local runs
  runs=$(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')
  echo "$target: $runs executions in $share s ($((runs / share))/s), $(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -1)"
}

fuzz splice_fuzzer "$memory_share" & splice=$!
fuzz cli_fuzzer "$memory_share" & cli=$!
status=0
wait $splice || status=1
wait $cli || status=1
fuzz splice_realfs_fuzzer "$realfs_share" || status=1
exit $status
