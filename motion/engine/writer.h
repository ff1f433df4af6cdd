// The writer: builds the output of a splice plan front to back in the empty
// temporary, from the database and the replacements.
#pragma once

#include <vector>

#include "motion/file/input_file.h"
#include "motion/file/output_file.h"
#include "motion/engine/plan.h"

namespace motion {

// The steps of the writer, in order; the output is then complete but not
// committed.

// The database's bytes before the first chosen record, from `from` on (those
// before it are in place already), copied to the same offsets so that a file
// system that shares blocks shares every whole one.
void CopyFront(OutputFile& output, InputFile& database, const SplicePlan& plan, int64_t from = 0);
// Each chosen record's replacement, the whole file, followed by the
// database's bytes up to the next chosen record or, after the last one, the
// rest of the database (CopyRemainder). `replacements` are in the order of
// the choices the plan was made from.
void SpliceMotions(OutputFile& output, InputFile& database, std::vector<InputFile>& replacements,
                   const SplicePlan& plan);
void CopyRemainder(OutputFile& output, InputFile& database, const SplicePlan& plan, int64_t at);
// Adds the change in length, modulo 2^32, to the output's first four and
// last four bytes, as they stand.
void FixSizeWords(OutputFile& output, const SplicePlan& plan);

}  // namespace motion
