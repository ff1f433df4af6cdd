#include "motion/engine/extract.h"

#include "motion/error.h"
#include "motion/engine/plan.h"

namespace motion {

void ExtractMotion(FileSet& files, int64_t selected, const std::string& outputPath) {
  if (!files.IsDatabaseOpen()) throw IoError(kFileNotOpen);
  try {
    CheckPathLength(outputPath);
    RefuseOutputOverDatabase(files, outputPath);
    const RecordLayout record = LocateRecord(files.database, *files.front, selected);
    files.output.Create(*files.system, outputPath, files.database.info().permissions);
    files.output.CopyFrom(files.database, record.offset, 0, record.length);
    files.output.Commit([&] { RequireDatabaseUnchanged(files); });
  } catch (const IoError& e) {
    // A database cut underfoot shows as a short read.
    RethrowIfDatabaseChanged(files, e);
    RethrowNotingLeftover(DiscardFileSet(files));
  } catch (...) {
    RethrowNotingLeftover(DiscardFileSet(files));
  }
  CloseFileSet(files);
}

}  // namespace motion
