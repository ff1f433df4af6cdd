// The writer: builds the output of a splice plan front to back in the empty
// temporary, from the database and the replacement.
#pragma once

#include "motion/input_file.h"
#include "motion/output_file.h"
#include "motion/plan.h"

namespace motion {

// The steps of the writer, in order; the output is then complete but not
// committed.

// The database's bytes before the record, from `from` on (those before it
// are in place already), copied to the same offsets so that a file system
// that shares blocks shares every whole one.
void CopyFront(OutputFile& output, InputFile& database, const SplicePlan& plan, int64_t from = 0);
// The replacement's whole content where the record started.
void SpliceMotion(OutputFile& output, InputFile& replacement, const SplicePlan& plan);
// The database's bytes after the record.
void CopyRemainder(OutputFile& output, InputFile& database, const SplicePlan& plan);
// Adds the change in length, modulo 2^32, to the output's first four and
// last four bytes, as they stand.
void FixSizeWords(OutputFile& output, const SplicePlan& plan);

}  // namespace motion
