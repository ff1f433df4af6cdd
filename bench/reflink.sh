#!/usr/bin/env bash
# Measures how much of its output `varkinet-cli replace` shares with the
# database on a file system with reflink, on a loop-mounted XFS image with a
# 1 GiB database. For the first, a middle and the last record, each replaced
# by a file of the record's own length and by one 4096 bytes longer, the rest
# of the database lies alike within a block in the output, so all but a few
# blocks can be shared. Each is set beside the same splice with a replacement
# 1 byte longer than that, which shifts the rest within its blocks so that
# nothing after the record can be shared.
#
# Targets, checked at the end (the script exits 1 when one is missed):
# - every splice in step adds under 64 MiB of new blocks;
# - of the first and the middle record, each splice in step takes at most
#   half the time of the one a byte longer. Of the last record, the byte
#   longer splice shares the whole front too, so its ratio is only shown.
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
results=$data/reflink-results.csv
free_kib=$(df -Pk "$data" | awk 'NR == 2 {print $4}')
echo "Free space in $data: $((free_kib / 1024)) MiB (the image grows to about 2.1 GiB)"

"$gen" "$db" --size "$db_size" --seed 1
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

# One case per record and replacement length: "first +0" is the first record
# replaced by a file of its own length, "first +1" by one a byte longer.
declare -A index_of=([first]=0 [middle]=$((last / 2)) [last]=$last)
records=(first middle last)
in_step=(0 4096)
declare -A replacement_of new shared record_length
cases=()
for record in "${records[@]}"; do
  extracted=$mnt/record-$record.bin
  "$cli" extract "$db" --index "${index_of[$record]}" "$extracted"
  record_length[$record]=$(stat -c %s "$extracted")
  rm -f "$extracted"
  for delta in "${in_step[@]}"; do
    for extra in 0 1; do
      name="$record +$((delta + extra))"
      cases+=("$name")
      # Any bytes will do as a replacement; these come from the database.
      replacement_of[$name]=$mnt/replacement-$record-$((delta + extra)).bin
      head -c $((record_length[$record] + delta + extra)) "$db" >"${replacement_of[$name]}"
    done
  done
done
sync

for name in "${cases[@]}"; do
  rm -f "${db}_new"
  before=$(used_bytes)
  "$cli" replace --force "$db" --index "${index_of[${name%% *}]}" "${replacement_of[$name]}"
  after=$(used_bytes)
  new[$name]=$((after - before))
  shared[$name]=$(shared_bytes "${db}_new")
  rm -f "${db}_new"
done
used_bytes >/dev/null  # the last output's blocks freed before the timed runs

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
q() { printf '%q' "$1"; }
timed=()
for name in "${cases[@]}"; do
  timed+=(--prepare "rm -f $(q "${db}_new")" -n "$name"
    "$(q "$cli") replace --force $(q "$db") --index ${index_of[${name%% *}]} $(q "${replacement_of[$name]}")")
done
hyperfine --warmup 1 --runs "$runs" --export-csv "$results" "${timed[@]}"

# hyperfine's CSV: command,mean,stddev,median,user,system,min,max
field() { awk -F, -v name="$1" -v column="$2" '$1 == name {print $column}' "$results"; }

echo
echo "Summary: XFS with reflink on a loop image, database in the page cache;"
echo "new blocks from df after sync for one run, median wall time of $runs runs."
echo "A case \"R +D\" replaces record R by a file D bytes longer than the record."
printf '%-12s %9s %8s %13s %13s %11s %8s %15s\n' case index "length" "new blocks" shared "median (s)" "sd (s)" "vs a byte longer"
missed=0
for name in "${cases[@]}"; do
  record=${name%% *}
  delta=${name##*+}
  ratio=-
  if ((delta % 4096 == 0)); then
    ratio=$(awk -v a="$(field "$name" 4)" -v b="$(field "$record +$((delta + 1))" 4)" 'BEGIN {printf "%.2fx", a / b}')
  fi
  printf '%-12s %9s %8s %9s MiB %9s MiB %11.3f %8.3f %15s\n' "$name" "${index_of[$record]}" \
    $((record_length[$record] + delta)) "$(mib "${new[$name]}")" "$(mib "${shared[$name]}")" \
    "$(field "$name" 4)" "$(field "$name" 3)" "$ratio"
done
echo
for record in "${records[@]}"; do
  for delta in "${in_step[@]}"; do
    name="$record +$delta"
    space=$(awk -v b="${new[$name]}" 'BEGIN {print (b < 64 * 1048576 ? "met" : "missed")}')
    [[ $space == met ]] || missed=1
    echo "Target: $name adds under 64 MiB of new blocks: $space ($(mib "${new[$name]}") MiB)"
    ratio=$(awk -v a="$(field "$name" 4)" -v b="$(field "$record +$((delta + 1))" 4)" 'BEGIN {printf "%.2f", a / b}')
    if [[ $record == last ]]; then
      echo "  (not a target: $name against $record +$((delta + 1)), ${ratio}x; both share the whole front)"
      continue
    fi
    time=$(awk -v r="$ratio" 'BEGIN {print (r <= 0.5 ? "met" : "missed")}')
    [[ $time == met ]] || missed=1
    echo "Target: $name takes at most 0.5x the time of $record +$((delta + 1)): $time (${ratio}x)"
  done
done
echo "Machine: $(nproc) cores, $(free -g | awk '/^Mem:/ {print $2}') GiB memory, image on" \
  "$(df -PT "$data" | awk 'NR == 2 {print $2}'), kernel $(uname -r), xfsprogs $(mkfs.xfs -V | awk '{print $NF}');" \
  "load average before the timed runs: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Raw timings: $results"
if ((missed)); then
  echo "A target was missed." >&2
  exit 1
fi
