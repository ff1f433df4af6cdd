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

source "$root/bench/programs.sh"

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

for entry in "$large:$size" "$small:$small_size"; do
  file=${entry%:*}
  if [[ ! -f $file ]]; then
    "$gen" "$file" --size "${entry##*:}" --seed 1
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
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

q() { printf '%q' "$1"; }
hyperfine --warmup 1 --runs "$runs" --export-csv "$results" \
  --prepare "rm -f $(q "${large}_new")" -n "replace first" \
  "$(q "$cli") replace --force $(q "$large") --index 0 $(q "$replacement")" \
  --prepare "rm -f $(q "${large}_new")" -n "replace last" \
  "$(q "$cli") replace --force $(q "$large") --index $large_last $(q "$replacement")" \
  --prepare "rm -f $(q "$copy")" -n "cp + sync" \
  "cp $(q "$large") $(q "$copy") && sync $(q "$copy")"

# Peak resident set size in KiB of one run of the command.
peak_kib() {
  /usr/bin/time -v -o "$data/time.txt" "$@" >/dev/null
  awk -F': ' '/Maximum resident set size/ {print $2}' "$data/time.txt"
}
rss_first=$(peak_kib "$cli" replace --force "$large" --index 0 "$replacement")
rss_last=$(peak_kib "$cli" replace --force "$large" --index "$large_last" "$replacement")
rss_copy=$(peak_kib cp "$large" "$copy")
rss_small_first=$(peak_kib "$cli" replace --force "$small" --index 0 "$replacement")
rss_small_last=$(peak_kib "$cli" replace --force "$small" --index "$small_last" "$replacement")

# hyperfine's CSV: command,mean,stddev,median,user,system,min,max
field() { awk -F, -v name="$1" -v column="$2" '$1 == name {print $column}' "$results"; }
mib() { awk -v k="$1" 'BEGIN {printf "%.1f MiB", k / 1024}'; }
copy_median=$(field "cp + sync" 4)
echo
echo "Summary: $runs runs each, database in the page cache; median wall time."
printf '%-14s %10s %10s %11s %13s %16s %16s\n' command "median (s)" "sd (s)" "vs cp+sync" target "peak RSS large" "peak RSS small"
row() {
  local name=$1 limit=$2 rss=$3 rss_small=$4 ratio verdict=""
  ratio=$(awk -v a="$(field "$name" 4)" -v b="$copy_median" 'BEGIN {printf "%.2f", a / b}')
  [[ $limit != - ]] && verdict=$(awk -v r="$ratio" -v l="$limit" 'BEGIN {print (r <= l ? "met" : "missed")}')
  printf '%-14s %10.3f %10.3f %10sx %13s %16s %16s\n' "$name" "$(field "$name" 4)" "$(field "$name" 3)" \
    "$ratio" "${verdict:+<=${limit}x $verdict}" "$rss" "$rss_small"
}
row "replace first" 1.0 "$(mib "$rss_first")" "$(mib "$rss_small_first")"
row "replace last" 1.0 "$(mib "$rss_last")" "$(mib "$rss_small_last")"
row "cp + sync" - "$(mib "$rss_copy")" "-"
echo
echo "Targets: replace first and replace last each at most the time of cp + sync (1.0x);"
echo "peak RSS under 20 MiB at any size (large: $(stat -c %s "$large") bytes, small: $(stat -c %s "$small") bytes)."
echo "Machine: $(nproc) cores, $(free -g | awk '/^Mem:/ {print $2}') GiB memory, $(df -PT "$data" | awk 'NR == 2 {print $2}')" \
  "file system, kernel $(uname -r); load average before the run: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Raw timings: $results"
