#!/usr/bin/env bash
# Runs the fuzz targets of the `fuzz` preset for SECONDS of wall time in all
# (default 60), two at a time, one per core: the in-memory splice and
# command-line targets for half the time, the mod target beside the
# completion target for a third, then the mod target again beside the
# target that goes through the real file system. New inputs collect under
# build/fuzz/corpus-*, never in the committed seeds.
#   bash tests/fuzz/run.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${1:-60}
build=build/fuzz
third_share=$(( seconds / 6 > 0 ? seconds / 6 : 1 ))
second_share=$(( seconds / 3 > 0 ? seconds / 3 : 1 ))
first_share=$(( seconds - second_share - third_share > 0 ? seconds - second_share - third_share : 1 ))

fuzz() {  # target seconds
  local target=$1 share=$2 log="$build/$1.log" seeds=tests/fuzz/corpus
  if [ "$target" = mod_fuzzer ]; then seeds=tests/fuzz/mod_corpus; fi
  mkdir -p "$build/corpus-$target"
  if ! "$build/tests/fuzz/$target" -max_total_time="$share" -print_final_stats=1 -artifact_prefix="$build/$target-" \
      "$build/corpus-$target" "$seeds" >"$log" 2>&1; then
    tail -n 60 "$log"
    return 1
  fi
  local runs
  runs=$(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')
  echo "$target: $runs executions in $share s ($((runs / share))/s), $(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -1)"
}

# Runs two targets side by side; fails if either does.
pair() {  # target target seconds
  fuzz "$1" "$3" & local first=$!
  fuzz "$2" "$3" & local second=$!
  local status=0
  wait $first || status=1
  wait $second || status=1
  return $status
}

status=0
pair splice_fuzzer cli_fuzzer "$first_share" || status=1
pair mod_fuzzer completion_fuzzer "$second_share" || status=1
pair mod_fuzzer splice_realfs_fuzzer "$third_share" || status=1
exit $status
