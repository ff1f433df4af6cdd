#!/usr/bin/env bash
# Checks that a small generated database is one the command-line tool walks to
# the planned end, lists in full and splices at both ends.
# Usage: check_generated.sh GENERATOR CLI WORK_DIR
set -euo pipefail
gen=$1 cli=$2 work=$3
mkdir -p "$work"
db=$work/generated.db
replacement=$work/replacement.bin
records=3000 tail_bytes=777

fail() { echo "FAIL: $*" >&2; exit 1; }
word_at() { od -An -tu4 -N4 -j "$2" "$1" | tr -d ' '; }

"$gen" "$db" --records $records --index-entries 5 --tail $tail_bytes --seed 7 >/dev/null
"$gen" "$work/again.db" --records $records --index-entries 5 --tail $tail_bytes --seed 7 >/dev/null
cmp -s "$db" "$work/again.db" || fail "the same seed gave different files"
"$gen" "$work/other.db" --records $records --index-entries 5 --tail $tail_bytes --seed 8 >/dev/null
cmp -s "$db" "$work/other.db" && fail "a different seed gave the same file"

length=$(stat -c %s "$db")
[[ $(word_at "$db" 0) == $((length - 4)) ]] || fail "leading size word"
[[ $(word_at "$db" $((length - 4))) == "$length" ]] || fail "trailing size word"

layout=$("$cli" inspect "$db")
grep -qx "names	$records" <<<"$layout" || fail "name count"
grep -qx "bytes after	$tail_bytes" <<<"$layout" || fail "the walk did not end where the tail starts"
grep -q "	short$" <<<"$layout" || fail "no short record"
grep -q "	long K=" <<<"$layout" || fail "no long record"
[[ $("$cli" list "$db" | wc -l) == "$records" ]] || fail "list line count"

head -c 1000 /dev/zero | tr '\0' 'R' >"$replacement"
for index in 0 $((records - 1)); do
  line=$(grep "^$index	" <<<"$layout")
  offset=$(sed -E 's/.*offset ([0-9]+).*/\1/' <<<"$line")
  record_length=$(sed -E 's/.*length ([0-9]+).*/\1/' <<<"$line")
  "$cli" replace --force "$db" --index "$index" "$replacement"
  out=${db}_new
  delta=$((1000 - record_length))
  [[ $(stat -c %s "$out") == $((length + delta)) ]] || fail "output length at index $index"
  cmp -s <(head -c "$offset" "$db" | tail -c +5) <(head -c "$offset" "$out" | tail -c +5) ||
    fail "bytes before record $index"
  cmp -s "$replacement" <(tail -c +$((offset + 1)) "$out" | head -c 1000) || fail "replacement at $index"
  cmp -s <(tail -c +$((offset + record_length + 1)) "$db" | head -c -4) \
    <(tail -c +$((offset + 1001)) "$out" | head -c -4) || fail "bytes after record $index"
  [[ $(word_at "$out" 0) == $((length - 4 + delta)) ]] || fail "moved leading size word at $index"
  [[ $(word_at "$out" $((length + delta - 4))) == $((length + delta)) ]] ||
    fail "moved trailing size word at $index"
done
echo "generated database checked: $length bytes, $records records"
