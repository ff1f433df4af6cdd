// Comparing two databases motion by motion. A motion is matched by its name
// and its occurrence: the k-th motion of a name in A goes with the k-th of
// that name in B, wherever either lies.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "motion/format/database_cursor.h"
#include "motion/engine/file_set.h"
#include "motion/mod/record_hash.h"

namespace motion::mod {

// The names of a database in file order, packed end to end: a database can
// have millions, and each is at most 17 characters.
class NameList {
 public:
  void Add(const std::string& name);
  size_t size() const { return ends_.size(); }
  std::string_view operator[](size_t i) const;

 private:
  std::string bytes_;
  std::vector<uint32_t> ends_;
};

// A whole database file, as a mod remembers the one it was made from.
struct DatabaseSummary {
  int64_t length = 0;
  Hash128 hash{};
};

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
  RecordHashWalk(InputFile& database, const FrontPart& front);
  // The next record; a record that cannot be walked raises, as a read does.
  RecordSummary Next();

 private:
  DatabaseCursor cursor_;
  Hasher hasher_;
  std::vector<unsigned char> block_;
};

struct ChangedMotion {
  std::string name;
  int64_t occurrence = 0;  // 0 for the first motion of its name
  int64_t indexA = 0;
  int64_t indexB = 0;
  RecordSummary a;
  RecordSummary b;
};

struct LoneMotion {
  std::string name;
  int64_t occurrence = 0;  // 0 for the first motion of its name in its database
  int64_t index = 0;
};

struct DatabaseDiff {
  std::vector<ChangedMotion> changed;  // in A's order
  std::vector<LoneMotion> onlyInA;
  std::vector<LoneMotion> onlyInB;
  DatabaseSummary wholeA;  // A's length and the hash of all its bytes

  bool Same() const { return changed.empty() && onlyInA.empty() && onlyInB.empty(); }
};

// Opens `pathA` into `a` and `pathB` into `b`, both for reading, and
// compares every record; two records are the same when their lengths and
// hashes agree. A is closed after; B stays open, so that the changed
// records can be copied out of it. A failure closes both and raises
// std::runtime_error naming the database it came from.
//
// When both hold the same name fields in the same order (compared as
// bytes), as an edited copy does, A is walked and its records' bytes
// compared with B's in large blocks, and nothing is kept per record or per
// name; otherwise both are opened again
// and every name and record summary is kept for the matching.
DatabaseDiff DiffDatabases(FileSet& a, const std::string& pathA, FileSet& b, const std::string& pathB);

}  // namespace motion::mod
