#include "motion/engine/extract.h"

#include "motion/error.h"
#include "motion/engine/plan.h"

namespace motion {

void ExtractMotion(FileSet& files, int64_t selected, const std::string& outputPath) {
  if (!files.IsDatabaseOpen()) throw IoError(kFileNotOpen);
  try {
    CheckPathLength(outputPath);
    files.RefuseOutputOverDatabase(outputPath);
    const RecordLayout record = LocateRecord(files.database(), files.front(), selected);
    files.StartOutput(outputPath);
    files.output().CopyFrom(files.database(), record.offset, 0, record.length);
    files.CommitOutput();
  } catch (const IoError& e) {
    // A database cut underfoot shows as a short read.
    files.RethrowIfDatabaseChanged(e);
    files.RethrowClosing();
  } catch (...) {
    files.RethrowClosing();
  }
  files.Close();
}

}  // namespace motion
