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

echo "$cases cases, $failures failed"
((failures == 0))
