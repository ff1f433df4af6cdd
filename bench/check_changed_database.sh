#!/usr/bin/env bash
# A second process rewrites 4 bytes near the end of a 1 GiB database while
# `varkinet-cli replace` splices its last record: the splice must refuse to
# commit, say why, and leave no output and no temporary behind.
# Usage: check_changed_database.sh GENERATOR CLI WORK_DIR
set -euo pipefail
gen=$1 cli=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
db=$work/large.db
replacement=$work/replacement.bin

fail() { echo "FAIL: $*" >&2; exit 1; }

"$gen" "$db" --size 1G --seed 5 >/dev/null
head -c 3000 /dev/urandom >"$replacement"
last=$(($("$cli" list "$db" | wc -l) - 1))
length=$(stat -c %s "$db")

for attempt in 1 2 3; do
  rm -f "${db}_new"
  "$cli" replace --force "$db" --index "$last" "$replacement" 2>"$work/err" &
  pid=$!
  # As soon as the splice has the database open, and long before it is done
  # walking and copying a gigabyte, change it in place.
  for _ in $(seq 2000); do
    if ls -l "/proc/$pid/fd" 2>/dev/null | grep -qF -- "$db"; then break; fi
    sleep 0.001
  done
  printf 'XXXX' | dd of="$db" bs=1 seek=$((length - 8)) conv=notrunc status=none
  status=0
  wait "$pid" || status=$?
  if [[ $status -eq 0 ]]; then
    echo "attempt $attempt: the splice was done before the change landed; trying again"
    continue
  fi
  [[ $status -eq 1 ]] || fail "exit status $status"
  [[ $(cat "$work/err") == "varkinet-cli: $db: The database changed while it was being read." ]] ||
    fail "unexpected message: $(cat "$work/err")"
  [[ ! -e ${db}_new ]] || fail "an output was committed"
  [[ -z $(find "$work" -name '.varkinet-*') ]] || fail "a temporary was left behind"
  # Once the change is over, a fresh run goes through.
  "$cli" replace --force "$db" --index "$last" "$replacement" || fail "a fresh run failed"
  [[ $(stat -c %s "${db}_new") -eq $((length - $("$cli" inspect "$db" | awk -F'\t' -v i="$last" '$1 == i {sub("length ", "", $4); print $4}') + 3000)) ]] ||
    fail "the fresh output has the wrong length"
  echo "the change was noticed on attempt $attempt"
  exit 0
done
fail "the change never landed during a splice"
