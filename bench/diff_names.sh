#!/usr/bin/env bash
# Times `varkinet-cli diff A B` where B is A with two names changed, so that
# the names are matched one by one, against `cmp -l A B`, which reads both
# files whole, in one hyperfine run per size; and measures the diff's peak
# resident memory with /usr/bin/time.
#
# Build first:  cmake --preset default && cmake --build --preset default
# Then:         bash bench/diff_names.sh
#
# Environment (all optional):
#   VARKINET_BUILD_DIR    build folder holding the programs        (build/default)
#   VARKINET_BENCH_DIR    where the databases go, deleted after    (build/bench-diff)
#   VARKINET_BENCH_SIZES  sizes of A, as the generator takes them  ("256M 1G")
#   VARKINET_BENCH_RUNS   timed runs per command                   (5)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${VARKINET_BUILD_DIR:-$root/build/default}
data=${VARKINET_BENCH_DIR:-$root/build/bench-diff}
sizes=${VARKINET_BENCH_SIZES:-256M 1G}
runs=${VARKINET_BENCH_RUNS:-5}

source "$root/bench/programs.sh"

mkdir -p "$data"
trap 'rm -f "$data"/a-*.db "$data"/b-*.db "$data"/time.txt "$data"/results-*.csv' EXIT

# The little-endian word at byte offset $2 of file $1.
word_at() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }
# Peak resident set size in KiB of one run of the command (exit 1, "differ", is expected).
peak_kib() {
  /usr/bin/time -v -o "$data/time.txt" "$@" >/dev/null || true
  awk -F': ' '/Maximum resident set size/ {print $2}' "$data/time.txt"
}
field() { awk -F, -v name="$2" -v column="$3" '$1 == name {print $column}' "$1"; }

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
summary=()
for size in $sizes; do
  a=$data/a-$size.db
  b=$data/b-$size.db
  "$gen" "$a" --size "$size" --seed 1 >/dev/null
  cp "$a" "$b"
  # Two names changed in their first byte, near the front and in the middle:
  # name field i starts at 308 + 17 i.
  motions=$(word_at "$a" 304)
  for i in 1000 $((motions / 2)); do
    printf 'X' | dd of="$b" bs=1 seek=$((308 + 17 * i)) conv=notrunc status=none
  done
  cat "$a" "$b" >/dev/null  # into the page cache, so that both sides read from memory
  results=$data/results-$size.csv
  # --output=pipe: cmp writing to /dev/null stops at the first difference.
  hyperfine -N -i --output=pipe --warmup 1 --runs "$runs" --export-csv "$results" \
    -n "diff" "$cli diff $a $b" -n "cmp -l" "cmp -l $a $b"
  rss=$(peak_kib "$cli" diff "$a" "$b")
  diff_s=$(field "$results" diff 4)
  cmp_s=$(field "$results" "cmp -l" 4)
  summary+=("$(awk -v size="$size" -v n="$motions" -v d="$diff_s" -v c="$cmp_s" -v k="$rss" -v sd="$(field "$results" diff 3)" 'BEGIN {
    above = (k * 1024 - 2 * 17 * n) / n
    printf "%-6s %10d %10.3f %8.3f %9.3f %7.2fx %11.1f %12.1f", size, n, d, sd, c, d / c, k / 1024, above
  }')")
  rm -f "$a" "$b"
done

echo
echo "Median wall time of $runs runs, both files in the page cache; diff's peak RSS from /usr/bin/time -v."
printf '%-6s %10s %10s %8s %9s %8s %11s %12s\n' size motions "diff (s)" "sd (s)" "cmp -l (s)" ratio "RSS (MiB)" "B/motion*"
printf '%s\n' "${summary[@]}"
echo "* peak RSS less the two name tables (17 bytes a motion each), per motion."
echo "Targets: diff at most 2x cmp -l; at most 64 bytes a motion above the name tables; 256M under 2 s and 160 MB."
echo "Machine: $(nproc) cores, $(free -g | awk '/^Mem:/ {print $2}') GiB memory, kernel $(uname -r);" \
  "load average before: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg)"
