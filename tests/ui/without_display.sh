#!/usr/bin/env bash
# The window's program where no window can be shown: --help and --version
# answer on standard output with status 0, and with no display at all it
# says so in one line on standard error instead of Qt's abort.
set -u
program=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
check() {  # description, then a test expression's words
  local what=$1
  shift
  if ! "$@"; then
    echo "FAIL: $what" >&2
    failures=$((failures + 1))
  fi
}
run() {  # runs the program with no display in sight; sets status, out, err
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" "$@" >"$scratch/out" 2>"$scratch/err"
  status=$?
  out=$(<"$scratch/out")
  err=$(<"$scratch/err")
}

for option in --help -h; do
  run "$option"
  check "$option exits 0, not $status" test "$status" = 0
  check "$option prints the usage: $out" test "${out#Usage: varkinet }" != "$out"
  check "$option writes nothing to stderr: $err" test -z "$err"
done

run --version
check "--version exits 0, not $status" test "$status" = 0
check "--version prints the version: $out" test "$out" = "varkinet 1.0"
check "--version writes nothing to stderr: $err" test -z "$err"

run
check "no display exits 2, not $status" test "$status" = 2
check "no display writes nothing to stdout: $out" test -z "$out"
check "no display is one line on stderr: $err" test "$(wc -l <"$scratch/err")" = 1
check "no display names the way out: $err" test "${err#varkinet: no display}" != "$err"

exit $((failures > 0))
