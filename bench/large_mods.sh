#!/usr/bin/env bash
# Times `varkinet-cli apply` of ever larger mods to one 400,000-motion
# database, and `varkinet-cli diff --write-mod` of ever more changed
# records, each set of sizes in one hyperfine run, so that the time per
# motion can be compared across sizes; peak resident memory of each with
# /usr/bin/time -v, less that of the smallest case (a mod of one motion, or a
# diff of one changed record).
#
# Build first:  cmake --preset default && cmake --build --preset default
# Then:         bash bench/large_mods.sh
#
# Environment (all optional):
#   VARKINET_BUILD_DIR        build folder holding the programs   (build/default)
#   VARKINET_BENCH_DIR        where databases and results go      (build/bench-large-mods)
#   VARKINET_BENCH_RUNS       timed runs per command              (3)
#   VARKINET_BENCH_APPLY      motions of the applied mods         (50000 100000 200000 400000)
#   VARKINET_BENCH_WRITE_MOD  changed records of the written mods (5000 10000 20000 50000 100000)
#   (an empty list skips that half)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${VARKINET_BUILD_DIR:-$root/build/default}
data=${VARKINET_BENCH_DIR:-$root/build/bench-large-mods}
runs=${VARKINET_BENCH_RUNS:-3}
read -r -a apply_sizes <<<"${VARKINET_BENCH_APPLY-50000 100000 200000 400000}"
read -r -a write_sizes <<<"${VARKINET_BENCH_WRITE_MOD-5000 10000 20000 50000 100000}"
motions=400000

source "$root/bench/programs.sh"
maker=$build/bench/varkinet-bench-mod
[[ -x $maker ]] || { echo "missing $maker: build first (see the top of $0)" >&2; exit 1; }

mkdir -p "$data"
db=$data/db.dat
out=$data/out.dat
trap 'rm -rf "$out" "$data/written-mod"' EXIT

# Names of at most 5 bytes (m0 ... m8kn3): mod.json is read up to 64 MiB,
# and an entry with its two hashes takes some 190 bytes at that length, so
# that a mod of 200,000 motions is 38 MB.
if [[ ! -f $db ]]; then
  awk -v n=$motions 'BEGIN {
    digits = "0123456789abcdefghijklmnopqrstuvwxyz"
    for (i = 0; i < n; i++) { s = ""; v = i; do { s = substr(digits, v % 36 + 1, 1) s; v = int(v / 36) } while (v); print "m" s }
  }' >"$data/names.txt"
  "$gen" "$db" --names "$data/names.txt" --seed 1
fi

# A mod of N motions spread evenly through the database, sharing 4096
# record files: apply holds every record file of its mods open from the
# check to the write, so a mod of a file per motion would need more
# descriptors than `ulimit -n` gives (20,000 here). A mod over 200,000
# motions would pass 64 MiB of mod.json, so 400,000 motions are two mods of
# 200,000, of the even and of the odd positions.
mod_of() {  # N [SHIFT]
  local folder=$data/mod-$1${2:+-$2}
  [[ -f $folder/mod.json ]] || { rm -rf "$folder" && "$maker" "$db" "$folder" --motions "$1" --files 4096 --shift "${2:-0}" >/dev/null; }
  q "$folder"
}
mods_of() {  # N: the folders of a mod (or a pack) of N motions
  if (($1 > motions / 2)); then printf '%s %s' "$(mod_of $(($1 / 2)))" "$(mod_of $(($1 / 2)) 1)"; else mod_of "$1"; fi
}

q() { printf '%q' "$1"; }
# Peak resident set size in KiB of one run of the command, from no output.
peak_kib() {
  rm -rf "$out" "$data/written-mod"
  /usr/bin/time -v -o "$data/time.txt" bash -c "$1" >/dev/null
  awk -F': ' '/Maximum resident set size/ {print $2}' "$data/time.txt"
}
# hyperfine's CSV: command,mean,stddev,median,user,system,min,max
field() { awk -F, -v name="$1" -v column="$2" '$1 == name {print $column}' "$3"; }
machine() {
  echo "Machine: $(nproc) cores, $(free -g | awk '/^Mem:/ {print $2}') GiB memory, $(df -PT "$data" | awk 'NR == 2 {print $2}')" \
    "file system, kernel $(uname -r); load average before: $1, after: $(cut -d' ' -f1-3 /proc/loadavg)"
}

# Prints the table of one half: NAME LIMIT CSV COMMAND-OF-SIZE SIZES...
summary() {
  local name=$1 limit=$2 csv=$3 command_of=$4 first="" first_median="" base_kib size median kib ratio
  shift 4
  base_kib=$(peak_kib "$($command_of 1)")
  printf '%-22s %10s %8s %13s %11s %13s %14s\n' "$name" "median (s)" "sd (s)" "us a motion" "vs first" \
    "peak RSS" "above 1 (B/motion)"
  for size in "$@"; do
    median=$(field "$size" 4 "$csv")
    [[ -n $first ]] || first=$size first_median=$median
    kib=$(peak_kib "$($command_of "$size")")
    ratio=$(awk -v a="$median" -v b="$first_median" 'BEGIN {printf "%.2f", a / b}')
    printf '%-22s %10.3f %8.3f %13.2f %10sx %10.1f MiB %14.0f\n' "$size" "$median" "$(field "$size" 3 "$csv")" \
      "$(awk -v t="$median" -v n="$size" 'BEGIN {print t / n * 1e6}')" "$ratio" \
      "$(awk -v k="$kib" 'BEGIN {print k / 1024}')" "$(awk -v k="$kib" -v b="$base_kib" -v n="$size" 'BEGIN {print (k - b) * 1024 / n}')"
  done
  local last=${*: -1}
  echo "Target: $last at most ${limit}x $first (same time per motion); memory above the run of one no faster than the mod." \
    "Run of one: $(awk -v k="$base_kib" 'BEGIN {printf "%.1f", k / 1024}') MiB."
}

apply_command() { echo "$(q "$cli") apply $(q "$db") $(mods_of "$1") --output $(q "$out")"; }
if ((${#apply_sizes[@]})); then
  mod_of 1 >/dev/null
  for size in "${apply_sizes[@]}"; do mods_of "$size" >/dev/null; done
  cat "$db" "$data"/mod-*/mod.json >/dev/null
  load_before=$(cut -d' ' -f1-3 /proc/loadavg)
  arguments=()
  for size in "${apply_sizes[@]}"; do
    arguments+=(--prepare "rm -f $(q "$out")" -n "$size" "$(apply_command "$size")")
  done
  hyperfine -N --warmup 1 --runs "$runs" --export-csv "$data/apply.csv" "${arguments[@]}"
  echo
  echo "apply to $motions motions ($(stat -c %s "$db") bytes), $runs runs each, in the page cache:"
  summary "apply, motions" "$(awk -v a="${apply_sizes[0]}" -v b="${apply_sizes[-1]}" 'BEGIN {print 1.1 * b / a}')" \
    "$data/apply.csv" apply_command "${apply_sizes[@]}"
  machine "$load_before"
  echo
fi

# diff of the database and the database with N records changed, as a mod.
edited_of() {  # N
  local edited=$data/edited-$1.dat
  [[ -f $edited ]] || bash -c "$(q "$cli") apply $(q "$db") $(mods_of "$1") --output $(q "$edited")" >/dev/null
  q "$edited"
}
write_command() { echo "$(q "$cli") diff $(q "$db") $(edited_of "$1") --write-mod $(q "$data/written-mod")"; }
if ((${#write_sizes[@]})); then
  edited_of 1 >/dev/null
  for size in "${write_sizes[@]}"; do edited_of "$size" >/dev/null; done
  cat "$db" "$data"/edited-*.dat >/dev/null
  load_before=$(cut -d' ' -f1-3 /proc/loadavg)
  arguments=()
  for size in "${write_sizes[@]}"; do
    arguments+=(--prepare "rm -rf $(q "$data/written-mod")" -n "$size" "$(write_command "$size")")
  done
  hyperfine -N --warmup 1 --runs "$runs" --export-csv "$data/write-mod.csv" "${arguments[@]}"
  echo
  echo "diff --write-mod of $motions motions, $runs runs each, in the page cache:"
  summary "write-mod, changed" "$(awk -v a="${write_sizes[0]}" -v b="${write_sizes[-1]}" 'BEGIN {print 1.1 * b / a}')" \
    "$data/write-mod.csv" write_command "${write_sizes[@]}"
  machine "$load_before"
fi
echo "Raw timings: $data/apply.csv, $data/write-mod.csv"
