// The splice: finish the output by putting the replacement file's bytes in
// place of one motion record, copying the rest, and moving the size words.
#pragma once

#include <cstdint>
#include <string>

#include "motion/file_set.h"

namespace motion {

struct RecordLayout {
  int64_t offset = 0;
  int64_t length = 0;
  bool longForm = false;
  uint32_t keyCount = 0;   // K, long form only
  uint32_t pairCount = 0;  // J, long form only
};

// Walks and transfers the record at the database's position.
RecordLayout WalkRecord(FileSet& files);

// Replaces record `selected` (a list position, 0 or more) with the whole
// content of `motionPath`, commits the output under NewDatabaseFileName and
// closes the file set.
//
// If the replacement cannot be opened nothing changes. A later failure puts
// the file set back as the opening left it, so that the splice can be run
// again; only if that is impossible does it close the file set, leaving no
// database open. Either way no partial output is left on disk.
void Splice(FileSet& files, int32_t selected, const std::string& motionPath);

// The walk up to and through record `selected` and the writing of the
// replacement. Returns the offset at which the record started.
int64_t SpliceMotion(FileSet& files, int32_t selected);
void CopyRemainder(FileSet& files);
void FixSizeWords(FileSet& files);

}  // namespace motion
