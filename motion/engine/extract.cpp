/*
 * Copies one record of the open database into a new output, holding back a failure until the file
 * set can be closed.
 */
#include "motion/engine/extract.h"

#include "motion/engine/failure.h"
#include "motion/error.h"
#include "motion/engine/plan.h"

namespace motion {

void ExtractMotion(FileSet& files, int64_t position, const std::string& outputPath) {
  if (!files.IsDatabaseOpen()) throw IoError(kFileNotOpen);
  const std::optional<Failure> failure = Attempt([&] {
    CheckPathLength(outputPath);
    files.RefuseOutputOverDatabase(outputPath);
    const RecordLayout record = LocateRecord(files.database(), files.front(), position, files.recordIndex());
    // The path checks and the record lookup come first, so a failure in them leaves no temporary
    // to remove.
    files.StartOutput(outputPath);
    files.output().CopyFrom(files.database(), record.offset, 0, record.length);
    files.CommitOutput();
  });
  if (failure) {
    // A database cut underfoot shows as a short read.
    if (files.ShowsDatabaseChange(*failure)) files.FailDatabaseChanged();
    files.FailClosing(*failure);
  }
  files.Close();
}

}  // namespace motion
