#!/usr/bin/env bash
# Measures the browser page on a large generated database against the
# command line on the same machine: makes the database, one whole record
# to replace the first and the last with, and a mod of three changed
# motions; times `varkinet-cli list` and the last-record `replace` with
# hyperfine; then runs bench/web_bench.py in headless Chromium, which also
# times the page's background scan against file.stream() over the same file,
# and the replace and apply once the scan is done.
#
# Build first:
#   cmake --preset ci && cmake --build --preset ci --target varkinet-bench-gen varkinet-cli
#   cmake --preset web && cmake --build --preset web
# Then:         bash bench/web_run.sh   (the figures: docs/benchmarks.md, "In the browser")
#
# Environment (all optional):
#   VARKINET_BUILD_DIR   build folder holding the programs   (build/ci)
#   VARKINET_PAGE        the built page          (build/web/web/varkinet.html)
#   VARKINET_BENCH_DIR   where databases and results go      (build/bench-data)
#   VARKINET_BENCH_SIZE  approximate size of the database    (1G)
#   VARKINET_BENCH_RUNS  timed runs per measure              (7)
#   VARKINET_BENCH_BROWSER  chromium, or firefox (Firefox ESR through the
#                        page tests' puppeteer-core bridge)  (chromium)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${VARKINET_BUILD_DIR:-$root/build/ci}
page=${VARKINET_PAGE:-$root/build/web/web/varkinet.html}
data=${VARKINET_BENCH_DIR:-$root/build/bench-data}
size=${VARKINET_BENCH_SIZE:-1G}
runs=${VARKINET_BENCH_RUNS:-7}
browser=${VARKINET_BENCH_BROWSER:-chromium}

source "$root/bench/programs.sh"
[[ -f $page ]] || { echo "missing $page: build first (see the top of $0)" >&2; exit 1; }

mkdir -p "$data"
db=$data/large-$size.db
replacement=$data/web-replacement.bin
mod=$data/web-mod
cli_output=$data/web-cli-output.db
edited=$data/web-edited.db
cli_applied=$data/web-cli-applied.db
trap 'rm -f "$cli_output" "$edited" "$cli_applied"' EXIT

free_kib=$(df -Pk "$data" | awk 'NR == 2 {print $4}')
echo "Free space in $data: $((free_kib / 1024)) MiB (the database is needed three times over)"
[[ -f $db ]] || "$gen" "$db" --size "$size" --seed 1

count=$("$cli" list "$db" | wc -l)
last=$((count - 1))
# A whole record, so that no replace needs --force: the second one.
"$cli" extract "$db" --index 1 "$replacement"
# The mod, made as a modder would: an edited copy with three records (near
# the start, the middle, the last) each replaced by the one before it, and diff.
pairs=()
for position in 1 $((count / 2)) $last; do
  "$cli" extract "$db" --index $((position - 1)) "$data/web-record-$position.bin"
  pairs+=(--index "$position" "$data/web-record-$position.bin")
done
"$cli" replace "$db" "${pairs[@]}" --output "$edited"
rm -f "$data"/web-record-*.bin
rm -rf "$mod"
"$cli" diff "$db" "$edited" --write-mod "$mod" >/dev/null
rm -f "$edited"
echo "Database: $(stat -c %s "$db") bytes, $count records; mod: $(ls "$mod" | tr '\n' ' ')"

# Into the page cache, so that both sides read from memory.
cat "$db" >/dev/null
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

q() { printf '%q' "$1"; }
hyperfine --warmup 1 --runs "$runs" --export-json "$data/web-cli.json" \
  -n list "$(q "$cli") list $(q "$db") > /dev/null" \
  --prepare "rm -f $(q "$cli_output")" -n "replace last" \
  "$(q "$cli") replace $(q "$db") --index $last $(q "$replacement") --output $(q "$cli_output")"
# The output the page's must equal, byte for byte.
rm -f "$cli_output"
"$cli" replace "$db" --index "$last" "$replacement" --output "$cli_output"

rm -f "$cli_applied"
"$cli" apply "$db" "$mod" --output "$cli_applied" >/dev/null

/usr/bin/python3 "$root/bench/web_bench.py" --page "$page" --database "$db" --last "$last" \
  --replacement "$replacement" --mod "$mod" --cli-output "$cli_output" --cli-apply-output "$cli_applied" --cli-times "$data/web-cli.json" \
  --runs "$runs" --browser "$browser" --results "$data/web-results-$browser.json"

echo "Machine: $(nproc) cores, $(free -g | awk '/^Mem:/ {print $2}') GiB memory, kernel $(uname -r);" \
  "load average before: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Raw figures: $data/web-cli.json, $data/web-results-$browser.json"
