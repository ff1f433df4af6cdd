#!/usr/bin/env bash
# Writes the sample database, sample/motions.dat, with our own generator:
# one record per name in names.txt, records of both forms, a short index
# table and tail. The same generator gives the same bytes, which the test
# sample_database_is_reproducible checks.
# Usage: make.sh GENERATOR [OUTPUT]   (OUTPUT defaults to motions.dat beside this script)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
gen=$1 out=${2:-$here/motions.dat}
"$gen" "$out" --names "$here/names.txt" --index-entries 3 --tail 20 --seed 4
