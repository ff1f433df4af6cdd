#!/usr/bin/env bash
# Runs the round trip that `varkinet-cli --help` shows, line by line, in a
# scratch folder holding the sample database: each command must succeed, so
# that the example uses no file it has not made. A line in parentheses (an
# edit by hand) is passed over.
# Usage: help_example.sh PROGRAM SAMPLE_FOLDER
set -uo pipefail
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1") sample=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$sample"/*.dat "$scratch"/

commands=$("$program" --help | sed -n '/^Example, a round trip:$/,/^$/p' | sed -n 's/^  //p')
[[ -n $commands ]] || { echo "FAIL: --help shows no round trip"; exit 1; }
status=0 count=0
while IFS= read -r line; do
  [[ $line == '('* ]] && continue
  count=$((count + 1))
  # The example names the program as a user types it.
  if ! output=$(cd "$scratch" && "$program" ${line#varkinet-cli } 2>&1); then
    echo "FAIL: $line"
    printf '  %s\n' "$output"
    status=1
  fi
done <<<"$commands"
((status == 0)) && echo "help example: $count commands succeeded"
exit $status
