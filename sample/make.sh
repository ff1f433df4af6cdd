#!/usr/bin/env bash
# Writes the sample databases with our own generator: one record per name,
# records of both forms, a short index table and tail.
#   motions.dat     one record per name in names.txt
#   motions_v2.dat  the same game after an update (names_v2.txt): Jump
#                   renamed Jump_v2, Dodge removed, Salto added. Records go
#                   by position, so Jump_v2 holds Jump's record.
# The same generator gives the same bytes, which the test
# sample_database_is_reproducible checks.
# Usage: make.sh GENERATOR [OUTPUT_FOLDER]   (the folder defaults to this script's)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
gen=$1 out=${2:-$here}
"$gen" "$out/motions.dat" --names "$here/names.txt" --index-entries 3 --tail 20 --seed 4
"$gen" "$out/motions_v2.dat" --names "$here/names_v2.txt" --index-entries 3 --tail 20 --seed 4
