// Applying a mod folder to a copy of the database: each motion of the mod is
// found by its name and occurrence, and the splice's one walk finds its
// record, which is checked against the base the mod was made from before
// anything is written; then the splice replaces them all in one write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "motion/engine/file_set.h"
#include "motion/mod/mod_folder.h"

namespace motion::mod {

enum class ApplyOutcome {
  kApplied,         // the output is written
  kAlreadyApplied,  // every motion already holds its new record: only an output named is written, unchanged
  kMissing,         // some motion is not in the database: nothing is written
  kConflict,        // some record is neither the base nor the new one: nothing is written
};

struct ModTarget {
  ModMotion motion;
  int64_t position = -1;  // in the database; -1 when missing
  int64_t recordLength = 0;
};

struct ApplyReport {
  ApplyOutcome outcome = ApplyOutcome::kApplied;
  std::vector<ModTarget> replaced;        // the base, or a conflict replaced by force
  std::vector<ModTarget> alreadyApplied;  // skipped
  std::vector<ModTarget> conflicts;       // refused, or with `force` replaced
  std::vector<ModTarget> missing;
  bool outputWritten = false;
};

// Reads and checks the mod in `modFolder` (raising ModError), opens
// `database` with its output at `outputPath` (DATABASE_new when ""), checks
// every motion and, unless it refuses or has nothing to do, splices. A
// conflict is replaced anyway with `force`. A database that holds the mod
// already is written unchanged to an `outputPath` given, and to no
// DATABASE_new. The file set is closed after.
ApplyReport ApplyMod(FileSet& files, const std::string& database, const std::string& modFolder,
                     const std::string& outputPath, bool force);

}  // namespace motion::mod
