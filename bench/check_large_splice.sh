#!/usr/bin/env bash
# Splices a generated database large enough that the output is copied while
# the walk goes on: the output must be byte for byte the expected one, and a
# copy or a walk that fails part way must leave no output and no temporary,
# and an earlier output untouched.
# Usage: check_large_splice.sh GENERATOR CLI WORK_DIR
set -euo pipefail
gen=$1 cli=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
db=$work/large.db
replacement=$work/replacement.bin
earlier="an earlier output"

fail() { echo "FAIL: $*" >&2; exit 1; }
# FILE OFFSET VALUE: writes VALUE as a little-endian 32-bit word, wrapping.
put_word() {
  local v=$(($3 & 0xFFFFFFFF))
  printf '%b' "$(printf '\\%03o' $((v & 255)) $((v >> 8 & 255)) $((v >> 16 & 255)) $((v >> 24 & 255)))" |
    dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
no_leftovers() {
  [[ -z $(find "$work" -name '.varkinet-*') ]] || fail "a temporary file was left behind ($1)"
  [[ $(cat "${2}_new") == "$earlier" ]] || fail "the earlier output changed ($1)"
}

"$gen" "$db" --size 96M --seed 3 >/dev/null
length=$(stat -c %s "$db")
layout=$("$cli" inspect "$db")
records=$(sed -n 's/^names\t//p' <<<"$layout")
head -c 5000 /dev/zero | tr '\0' 'R' >"$replacement"

for index in 0 $((records / 2)) $((records - 1)); do
  line=$(grep "^$index	" <<<"$layout")
  offset=$(sed -E 's/.*offset ([0-9]+).*/\1/' <<<"$line")
  record_length=$(sed -E 's/.*length ([0-9]+).*/\1/' <<<"$line")
  "$cli" replace --force "$db" --index "$index" "$replacement"
  delta=$((5000 - record_length))
  expected=$work/expected.db
  {
    head -c "$offset" "$db"
    cat "$replacement"
    tail -c +$((offset + record_length + 1)) "$db"
  } >"$expected"
  # The size words move by the change in length, as unsigned 32-bit words.
  for at in 0 $((length + delta - 4)); do
    put_word "$expected" "$at" $(($(od -An -tu4 -N4 -j "$at" "$expected") + delta))
  done
  cmp "$expected" "${db}_new" || fail "output for index $index"
done

# The disk fills up half way through: the copy that runs beside the walk fails.
printf %s "$earlier" >"${db}_new"
set +e
message=$( (trap '' XFSZ; ulimit -f $((length / 2048)); exec "$cli" replace --force "$db" --index $((records - 1)) "$replacement") 2>&1)
status=$?
set -e
[[ $status == 1 ]] || fail "disk full: exit status $status"
[[ $message == "varkinet-cli: ${db}_new: Disk full"* ]] || fail "disk full: message '$message'"
no_leftovers "disk full" "$db"

# The database ends in the middle of its records: the walk fails after much
# of the output has been copied.
cut=$work/cut.db
head -c $((length * 3 / 4)) "$db" >"$cut"
printf %s "$earlier" >"${cut}_new"
set +e
message=$("$cli" replace --force "$cut" --index $((records - 1)) "$replacement" 2>&1)
status=$?
set -e
[[ $status == 1 && $message == "varkinet-cli: $cut: Read beyond end of file." ]] ||
  fail "cut database: exit status $status, message '$message'"
no_leftovers "cut database" "$cut"

rm -rf "$work"
echo "large splices checked: $length bytes, $records records"
