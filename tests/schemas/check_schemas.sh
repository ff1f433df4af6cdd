#!/usr/bin/env bash
# Every --json output of varkinet-cli, on fixtures made here from the sample
# databases, against the schemas in docs/schemas: the contract scripts rely
# on. Each case also checks the exit status that goes with it.
# Usage: check_schemas.sh SCHEMA_FOLDER SAMPLE_FOLDER PROGRAM_DIR
set -euo pipefail
schemas=$(cd "$1" && pwd) sample=$(cd "$2" && pwd)
PATH=$(cd "$3" && pwd):$PATH
here=$(cd "$(dirname "$0")" && pwd)
# Debian's python3, with its python3-jsonschema, whatever else is on PATH.
python=/usr/bin/python3

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
cp "$sample"/*.dat .

failures=0 cases=0
# check SCHEMA EXPECTED_STATUS COMMAND...: runs the command, whose standard
# output must be JSON that the schema holds, and whose status must be the one given.
check() {
  local schema=$1 expected=$2 status=0
  shift 2
  cases=$((cases + 1))
  "$@" >out.json 2>err.txt || status=$?
  if ((status != expected)); then
    echo "FAIL: $*: exit status $status, not $expected"; sed 's/^/  /' err.txt
    failures=$((failures + 1))
  elif ! "$python" "$here/validate.py" "$schemas/$schema.schema.json" <out.json; then
    echo "FAIL: $*: the output does not hold to $schema.schema.json"
    failures=$((failures + 1))
  fi
}

check inspect 0 varkinet-cli inspect --json motions.dat
check inspect 0 varkinet-cli inspect --json motions_v2.dat
head -c 2000 motions.dat >cut.dat  # its walk stops in a record
check inspect 1 varkinet-cli inspect --json cut.dat

# Two mods on their own motions, one more on Run, made as a modder would.
varkinet-cli extract motions.dat --name Walk walk.bin
varkinet-cli extract motions.dat --name Dodge dodge.bin
varkinet-cli replace motions.dat --name Run walk.bin --output run_edited.dat
varkinet-cli replace motions.dat --name Jump dodge.bin --output jump_edited.dat
varkinet-cli replace motions.dat --name Run dodge.bin --output run_other.dat

check diff 0 varkinet-cli diff --json motions.dat motions.dat
check diff 1 varkinet-cli diff --json motions.dat motions_v2.dat
check diff 0 varkinet-cli diff --json motions.dat run_edited.dat --write-mod run-mod --with-base --title "Run" \
  --author "A. Modder" --mod-version 1.0 --description "Run as walk"
check diff 0 varkinet-cli diff --json motions.dat jump_edited.dat --write-mod jump-mod
check diff 0 varkinet-cli diff --json motions.dat run_other.dat --write-mod other-run-mod

check apply 0 varkinet-cli apply --json motions.dat run-mod jump-mod
check apply 0 varkinet-cli apply --json --dry-run motions.dat run-mod jump-mod
check apply 0 varkinet-cli apply --json motions.dat_new run-mod --output again.dat
check apply 1 varkinet-cli apply --json motions.dat run-mod other-run-mod
check apply 0 varkinet-cli apply --json motions.dat run-mod other-run-mod --later-wins --output later.dat
check apply 1 varkinet-cli apply --json motions_v2.dat run-mod jump-mod
check apply 3 varkinet-cli apply --json motions_v2.dat run-mod jump-mod --skip-missing --output v2.dat
check apply 0 varkinet-cli apply --json motions.dat_new run-mod --reverse --output restored.dat
check apply 1 varkinet-cli apply --json motions_v2.dat jump-mod --skip-missing --output none.dat
check apply 0 varkinet-cli apply --json motions.dat run-mod --reverse
check apply 0 varkinet-cli apply --json run_other.dat run-mod --force --output forced.dat

echo "$cases cases, $failures failed"
((failures == 0))
