// Comparing two databases motion by motion. A motion is matched by its name
// and its occurrence: the k-th motion of a name in A goes with the k-th of
// that name in B, wherever either lies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "motion/format/database_cursor.h"
#include "motion/engine/file_set.h"
#include "motion/mod/record_hash.h"
#include "motion/mod/whole_file_hash.h"

namespace motion::mod {

// One record as a walk found it.
struct RecordSummary {
  int64_t offset = 0;
  int64_t length = 0;
  Hash128 hash{};
};

// Walks the records of an open database in file order, hashing each as it
// goes: one pass through the cursor's block buffer.
class RecordHashWalk {
 public:
  // Every byte walked is also handed to `whole`, when given.
  RecordHashWalk(InputFile& database, const FrontPart& front, WholeFileHash* whole = nullptr);
  // The next record; a record that cannot be walked raises, as a read does.
  RecordSummary Next();

 private:
  DatabaseCursor cursor_;
  WholeFileHash* whole_;
  Hasher hasher_;
  std::vector<unsigned char> block_;
};

struct ChangedMotion {
  std::string name;
  int64_t occurrence = 0;  // 0 for the first motion of its name
  int64_t positionA = 0;
  int64_t positionB = 0;
  RecordSummary a;
  RecordSummary b;
};

struct LoneMotion {
  std::string name;
  int64_t occurrence = 0;  // 0 for the first motion of its name in its database
  int64_t position = 0;
};

struct DatabaseDiff {
  std::vector<ChangedMotion> changed;  // in A's order
  std::vector<LoneMotion> onlyInA;
  std::vector<LoneMotion> onlyInB;
  // The parts beside the records, compared as bytes (see database_parts.h).
  bool headerDiffers = false;
  bool indexTableDiffers = false;
  bool sectionWordDiffers = false;
  bool tailDiffers = false;
  // The motions found in both do not come in the same order in B as in A.
  bool orderDiffers = false;
  DatabaseSummary wholeA;  // A's length and the hash of all its bytes

  [[nodiscard]] bool Same() const {
    return changed.empty() && onlyInA.empty() && onlyInB.empty() && !headerDiffers && !indexTableDiffers &&
           !sectionWordDiffers && !tailDiffers && !orderDiffers;
  }
};

// Opens `pathA` into `a` and `pathB` into `b`, both for reading, and
// compares every record and every other part; two records are the same
// when their lengths and hashes agree. A is read once, and hashed whole as
// it is read. A is closed after; B stays open, so that the changed records
// can be copied out of it. A failure closes both and raises
// std::runtime_error naming the database it came from.
//
// When both hold the same name fields in the same order (compared as
// bytes), as an edited copy does, A is walked and its records' bytes
// compared with B's in large blocks, and nothing is kept per record or per
// name. Otherwise the names are matched as name_match.h says, and each
// file's records are walked once, B's summaries kept for A's to meet.
DatabaseDiff DiffDatabases(FileSet& a, const std::string& pathA, FileSet& b, const std::string& pathB);

}  // namespace motion::mod
