#!/usr/bin/env bash
# Measures how much of its output `varkinet-cli replace` shares with the
# database on a file system with reflink: on a loop-mounted XFS image, the new
# blocks one replace of the first and one of the last record add, then their
# times in one hyperfine run. Replacing the last record leaves everything
# before it where it was, so a tool that clones the unchanged part adds only a
# few blocks and should take a fraction of the time of replacing the first.
#
# Needs root (it mounts a loop device) and mkfs.xfs (Debian package xfsprogs);
# without them it prints why and exits 0 without measuring.
#
# Build first:  cmake --preset default && cmake --build --preset default
# Then, as root: bash bench/reflink.sh
#
# Environment (all optional):
#   VARKINET_BUILD_DIR   build folder holding the programs       (build/default)
#   VARKINET_BENCH_DIR   where the sparse file system image goes (build/bench-data)
#   VARKINET_BENCH_RUNS  timed runs per command                  (5)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${VARKINET_BUILD_DIR:-$root/build/default}
data=${VARKINET_BENCH_DIR:-$root/build/bench-data}
runs=${VARKINET_BENCH_RUNS:-5}
image_size=4G
db_size=1G

skip() { echo "skipped: $*"; exit 0; }
((EUID == 0)) || skip "needs root to mount a loop device"
command -v mkfs.xfs >/dev/null || skip "mkfs.xfs is missing (Debian package xfsprogs)"

gen=$build/bench/varkinet-bench-gen
cli=$build/cli/varkinet-cli
for program in "$gen" "$cli"; do
  [[ -x $program ]] || { echo "missing $program: build first (see the top of $0)" >&2; exit 1; }
done
for tool in hyperfine filefrag mountpoint; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: bash scripts/install-deps.sh" >&2; exit 1; }
done

mkdir -p "$data"
image=$data/reflink-xfs.img
mnt=
cleanup() {
  if [[ -n $mnt ]]; then
    # A lazy unmount still detaches the loop device once the last user is gone.
    if mountpoint -q "$mnt"; then umount "$mnt" || umount -l "$mnt"; fi
    rmdir "$mnt"
  fi
  rm -f "$image"
}
trap cleanup EXIT
# So that an interrupted run still unmounts and removes the image.
trap 'exit 130' INT
trap 'exit 143' TERM

# Sparse: the image takes only the space the file system writes into it.
rm -f "$image"
truncate -s "$image_size" "$image"
err=$(mkfs.xfs -q -m reflink=1 "$image" 2>&1) \
  || skip "mkfs.xfs cannot make a file system with reflink: ${err%%$'\n'*}"
mnt=$(mktemp -d /tmp/varkinet-reflink.XXXXXX)
err=$(mount -o loop "$image" "$mnt" 2>&1) \
  || skip "cannot loop-mount an XFS image: ${err%%$'\n'*}"

db=$mnt/large-$db_size.db
replacement=$mnt/replacement.bin
results=$data/reflink-results.csv
free_kib=$(df -Pk "$data" | awk 'NR == 2 {print $4}')
echo "Free space in $data: $((free_kib / 1024)) MiB (the image grows to about 2 GiB)"

"$gen" "$db" --size "$db_size" --seed 1
# Any bytes will do as a replacement; these come from the database itself.
head -c 4000 "$db" | tail -c 3000 >"$replacement"
last=$(($("$cli" list "$db" | wc -l) - 1))
sync
echo "Database: $(stat -c %s "$db") bytes, $((last + 1)) records, on XFS with reflink at $mnt"

# Bytes in use on the mounted file system once everything written has reached
# it. Blocks the output shares with the database through reflink are counted
# once, so the growth across one run is what the output adds: its own data
# plus a little metadata (inode, directory, reference counts). The count is
# read after a sync, and again until it stops moving, because XFS frees the
# blocks of a removed file in the background.
used_bytes() {
  local previous='' current _
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    sync -f "$mnt"
    current=$(df --output=used -B1 "$mnt" | awk 'NR == 2 {print $1}')
    [[ $current == "$previous" ]] && break
    previous=$current
    sleep 0.5
  done
  echo "$current"
}
# Bytes of FILE in extents the file system reports as shared (FIEMAP, via
# filefrag): a check on the count above from the file's side.
shared_bytes() {
  filefrag -v "$1" | awk -F: '
    /^File size of/ { match($0, /blocks of [0-9]+ bytes/); split(substr($0, RSTART, RLENGTH), w, " "); block = w[3] }
    /^ *[0-9]+:/ && $NF ~ /shared/ { blocks += $4 }
    END { printf "%d\n", blocks * block }'
}
mib() { awk -v b="$1" 'BEGIN {printf "%.1f", b / 1048576}'; }

declare -A new shared
for entry in "first:0" "last:$last"; do
  name=${entry%:*}
  rm -f "${db}_new"
  before=$(used_bytes)
  "$cli" replace "$db" --index "${entry#*:}" "$replacement"
  after=$(used_bytes)
  new[$name]=$((after - before))
  shared[$name]=$(shared_bytes "${db}_new")
  rm -f "${db}_new"
done

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
q() { printf '%q' "$1"; }
hyperfine --warmup 1 --runs "$runs" --export-csv "$results" \
  --prepare "rm -f $(q "${db}_new")" -n "replace first" \
  "$(q "$cli") replace $(q "$db") --index 0 $(q "$replacement")" \
  --prepare "rm -f $(q "${db}_new")" -n "replace last" \
  "$(q "$cli") replace $(q "$db") --index $last $(q "$replacement")"

# hyperfine's CSV: command,mean,stddev,median,user,system,min,max
field() { awk -F, -v name="$1" -v column="$2" '$1 == name {print $column}' "$results"; }
median_first=$(field "replace first" 4)
median_last=$(field "replace last" 4)
ratio=$(awk -v a="$median_last" -v b="$median_first" 'BEGIN {printf "%.2f", a / b}')
new_last_mib=$(mib "${new[last]}")
space_verdict=$(awk -v m="$new_last_mib" 'BEGIN {print (m < 64 ? "met" : "missed")}')
time_verdict=$(awk -v r="$ratio" 'BEGIN {print (r <= 0.5 ? "met" : "missed")}')

echo
echo "Summary: XFS with reflink on a loop image, database in the page cache;"
echo "new blocks from df after sync for one run, median wall time of $runs runs."
printf '%-14s %8s %15s %12s %11s %8s\n' command index "new blocks" "shared" "median (s)" "sd (s)"
row() {
  printf '%-14s %8s %11s MiB %8s MiB %11.3f %8.3f\n' "replace $1" "$2" "$(mib "${new[$1]}")" \
    "$(mib "${shared[$1]}")" "$(field "replace $1" 4)" "$(field "replace $1" 3)"
}
row first 0
row last "$last"
echo "Ratio of medians, last / first: ${ratio}x"
echo
echo "Target: replace last adds under 64 MiB of new blocks: $space_verdict ($new_last_mib MiB)"
echo "Target: replace last takes at most 0.5x the time of replace first: $time_verdict (${ratio}x)"
echo "Machine: $(nproc) cores, $(free -g | awk '/^Mem:/ {print $2}') GiB memory, image on" \
  "$(df -PT "$data" | awk 'NR == 2 {print $2}'), kernel $(uname -r), xfsprogs $(mkfs.xfs -V | awk '{print $NF}');" \
  "load average before the timed runs: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Raw timings: $results"
