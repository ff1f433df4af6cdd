#!/usr/bin/env bash
# Times `varkinet-cli apply` of a pack of three mods (a record near the start,
# one in the middle and the last, each replaced by another record of the
# database, so lengths change) to a large generated database, against `cp` +
# `sync` of the same file, in one hyperfine run, and measures the apply's
# peak resident memory with /usr/bin/time.
#
# Build first:  cmake --preset default && cmake --build --preset default
# Then:         bash bench/apply_pack.sh
#
# Environment (all optional):
#   VARKINET_BUILD_DIR   build folder holding the programs   (build/default)
#   VARKINET_BENCH_DIR   where databases and results go      (build/bench-data)
#   VARKINET_BENCH_SIZE  approximate size of the database    (1G)
#   VARKINET_BENCH_RUNS  timed runs per command              (10)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${VARKINET_BUILD_DIR:-$root/build/default}
data=${VARKINET_BENCH_DIR:-$root/build/bench-data}
size=${VARKINET_BENCH_SIZE:-1G}
runs=${VARKINET_BENCH_RUNS:-10}

source "$root/bench/programs.sh"

mkdir -p "$data"
db=$data/pack-$size.db
pack=$data/pack
out=$data/pack-out.db
copy=$data/pack-copy.db
results=$data/pack-results.csv
trap 'rm -f "$out" "$copy" "$data/edited.db" "$data/record.bin"' EXIT

free_kib=$(df -Pk "$data" | awk 'NR == 2 {print $4}')
echo "Free space in $data: $((free_kib / 1024)) MiB (the database is needed three times over)"
[[ -f $db ]] || "$gen" "$db" --size "$size" --seed 1

# Three mods, each made as a modder would: an edited copy, and diff.
count=$("$cli" list "$db" | wc -l)
rm -rf "$pack"
mkdir -p "$pack"
mods=()
for position in 1 $((count / 2)) $((count - 1)); do
  "$cli" extract "$db" --index $((position - 1)) "$data/record.bin"
  "$cli" replace "$db" --index "$position" "$data/record.bin" --output "$data/edited.db"
  "$cli" diff "$db" "$data/edited.db" --write-mod "$pack/mod-$position" >/dev/null
  mods+=("$pack/mod-$position")
done
rm -f "$data/edited.db" "$data/record.bin"
echo "Database: $(stat -c %s "$db") bytes, $count records; mods at records ${mods[*]##*-}"

# Into the page cache, so that both sides read from memory.
cat "$db" >/dev/null
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

q() { printf '%q' "$1"; }
apply_command="$(q "$cli") apply $(q "$db")"
for mod in "${mods[@]}"; do apply_command+=" $(q "$mod")"; done
apply_command+=" --output $(q "$out")"
hyperfine --warmup 1 --runs "$runs" --export-csv "$results" \
  --prepare "rm -f $(q "$out")" -n "apply 3 mods" "$apply_command" \
  --prepare "rm -f $(q "$copy")" -n "cp + sync" "cp $(q "$db") $(q "$copy") && sync $(q "$copy")"

rm -f "$out"
/usr/bin/time -v -o "$data/time.txt" bash -c "$apply_command" >/dev/null
rss=$(awk -F': ' '/Maximum resident set size/ {printf "%.1f MiB", $2 / 1024}' "$data/time.txt")

# hyperfine's CSV: command,mean,stddev,median,user,system,min,max
field() { awk -F, -v name="$1" -v column="$2" '$1 == name {print $column}' "$results"; }
ratio=$(awk -v a="$(field "apply 3 mods" 4)" -v b="$(field "cp + sync" 4)" 'BEGIN {printf "%.2f", a / b}')
verdict=$(awk -v r="$ratio" 'BEGIN {print (r <= 1.2 ? "met" : "missed")}')
echo
echo "Summary: $runs runs each, database in the page cache; median wall time."
printf '%-14s %10s %10s %11s\n' command "median (s)" "sd (s)" "vs cp+sync"
printf '%-14s %10.3f %10.3f %10sx  target <=1.2x %s, peak RSS %s\n' "apply 3 mods" "$(field "apply 3 mods" 4)" \
  "$(field "apply 3 mods" 3)" "$ratio" "$verdict" "$rss"
printf '%-14s %10.3f %10.3f %10sx\n' "cp + sync" "$(field "cp + sync" 4)" "$(field "cp + sync" 3)" 1.00
echo "Machine: $(nproc) cores, $(free -g | awk '/^Mem:/ {print $2}') GiB memory, $(df -PT "$data" | awk 'NR == 2 {print $2}')" \
  "file system, kernel $(uname -r); load average before the run: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Raw timings: $results"
