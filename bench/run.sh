#!/usr/bin/env bash
# Times `varkinet-cli replace` at the first and the last record of a large
# generated database against `cp` + `sync` of the same file (the durability
# the tool gives its output), in one hyperfine run, and measures peak resident
# memory with /usr/bin/time on that database and on a much smaller one.
#
# Build first:  cmake --preset default && cmake --build --preset default
# Then:         bash bench/run.sh
#
# Environment (all optional):
#   VARKINET_BUILD_DIR   build folder holding the programs   (build/default)
#   VARKINET_BENCH_DIR   where databases and results go      (build/bench-data)
#   VARKINET_BENCH_SIZE  approximate size of the large one   (1G)
#   VARKINET_BENCH_RUNS  timed runs per command              (10)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${VARKINET_BUILD_DIR:-$root/build/default}
data=${VARKINET_BENCH_DIR:-$root/build/bench-data}
size=${VARKINET_BENCH_SIZE:-1G}
runs=${VARKINET_BENCH_RUNS:-10}
small_size=16M

gen=$build/bench/varkinet-bench-gen
cli=$build/cli/varkinet-cli
for program in "$gen" "$cli"; do
  [[ -x $program ]] || { echo "missing $program: build first (see the top of $0)" >&2; exit 1; }
done
command -v hyperfine >/dev/null || { echo "hyperfine is missing: bash scripts/install-deps.sh" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "/usr/bin/time is missing: bash scripts/install-deps.sh" >&2; exit 1; }

mkdir -p "$data"
large=$data/large-$size.db
small=$data/small-$small_size.db
replacement=$data/replacement.bin
copy=$data/copy.db
results=$data/results.csv
trap 'rm -f "${large}_new" "${small}_new" "$copy"' EXIT

# The large database, its replacement, and each output and copy of a run.
free_kib=$(df -Pk "$data" | awk 'NR == 2 {print $4}')
echo "Free space in $data: $((free_kib / 1024)) MiB (the large database is needed three times over)"

for spec in "$large:$size" "$small:$small_size"; do
  file=${spec%:*}
  if [[ ! -f $file ]]; then
    "$gen" "$file" --size "${spec##*:}" --seed 1
  fi
done
# Any bytes will do as a replacement; these come from the database itself.
head -c 4000 "$small" | tail -c 3000 >"$replacement"

last_of() { echo $(($("$cli" list "$1" | wc -l) - 1)); }
large_last=$(last_of "$large")
small_last=$(last_of "$small")
echo "Large database: $(stat -c %s "$large") bytes, $((large_last + 1)) records"

# Into the page cache, so that both sides read from memory.
cat "$large" "$small" >/dev/null

q() { printf '%q' "$1"; }
hyperfine --warmup 1 --runs "$runs" --export-csv "$results" \
  --prepare "rm -f $(q "${large}_new")" -n "replace first" \
  "$(q "$cli") replace $(q "$large") --index 0 $(q "$replacement")" \
  --prepare "rm -f $(q "${large}_new")" -n "replace last" \
  "$(q "$cli") replace $(q "$large") --index $large_last $(q "$replacement")" \
  --prepare "rm -f $(q "$copy")" -n "cp + sync" \
  "cp $(q "$large") $(q "$copy") && sync $(q "$copy")"

# Peak resident set size in KiB of one run of the command.
peak_kib() {
  /usr/bin/time -v -o "$data/time.txt" "$@" >/dev/null
  awk -F': ' '/Maximum resident set size/ {print $2}' "$data/time.txt"
}
rss_first=$(peak_kib "$cli" replace "$large" --index 0 "$replacement")
rss_last=$(peak_kib "$cli" replace "$large" --index "$large_last" "$replacement")
rss_copy=$(peak_kib cp "$large" "$copy")
rss_small_first=$(peak_kib "$cli" replace "$small" --index 0 "$replacement")
rss_small_last=$(peak_kib "$cli" replace "$small" --index "$small_last" "$replacement")

# hyperfine's CSV: command,mean,stddev,median,user,system,min,max
median() { awk -F, -v name="$1" '$1 == name {print $4}' "$results"; }
stddev() { awk -F, -v name="$1" '$1 == name {print $3}' "$results"; }
copy_median=$(median "cp + sync")
echo
echo "Summary ($runs runs each, database in the page cache)"
printf '%-14s %12s %10s %12s %16s %16s\n' command "median (s)" "sd (s)" "vs cp+sync" "peak RSS large" "peak RSS small"
row() {
  local name=$1 rss=$2 rss_small=$3
  printf '%-14s %12.3f %10.3f %11.2fx %12s MiB %12s MiB\n' "$name" "$(median "$name")" "$(stddev "$name")" \
    "$(awk -v a="$(median "$name")" -v b="$copy_median" 'BEGIN {print a / b}')" \
    "$(awk -v k="$rss" 'BEGIN {printf "%.1f", k / 1024}')" "$rss_small"
}
row "replace first" "$rss_first" "$(awk -v k="$rss_small_first" 'BEGIN {printf "%.1f", k / 1024}')"
row "replace last" "$rss_last" "$(awk -v k="$rss_small_last" 'BEGIN {printf "%.1f", k / 1024}')"
row "cp + sync" "$rss_copy" "-"
echo
echo "Targets: replace last <= 1.3x, replace first <= 1.1x of cp + sync; peak RSS < 20 MiB at any size."
echo "Raw timings: $results"
