// The writer: builds the output of a splice plan front to back in the empty
// temporary, from the database and the replacements.
#pragma once

#include <vector>

#include "motion/file/input_file.h"
#include "motion/file/output_file.h"
#include "motion/engine/plan.h"

namespace motion {

// The steps of the writer after the front (see front_copy.h), in order; the
// output is then complete but not committed.

// Each chosen record's replacement, the whole file, followed by the
// database's bytes up to the next chosen record or, after the last one, the
// rest of the database. `replacements` are in the order of the choices the
// plan was made from.
void WriteReplacements(OutputFile& output, InputFile& database, std::vector<InputFile>& replacements,
                       const SplicePlan& plan);
// Adds the change in length, modulo 2^32, to the output's first four and
// last four bytes, as they stand. Their bytes are read again from the
// database and the replacements, where the output took them from: the
// output itself is only ever written.
void FixSizeWords(OutputFile& output, InputFile& database, std::vector<InputFile>& replacements,
                  const SplicePlan& plan);

}  // namespace motion
