// Comparing two databases motion by motion. A motion is matched by its name
// and its occurrence: the k-th motion of a name in A goes with the k-th of
// that name in B, wherever either lies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "motion/file_set.h"
#include "motion/mod/record_hash.h"

namespace motion::mod {

// One record as a walk of the whole database found it.
struct RecordSummary {
  int64_t offset = 0;
  int64_t length = 0;
  Hash128 hash{};
};

// What a walk of every record gives: the names (UTF-8, as `list --json`
// gives them) and a summary of each record, by list position.
struct DatabaseSummary {
  std::vector<std::string> names;
  std::vector<RecordSummary> records;
};

// Opens `path` into `files` for reading, then walks and hashes all N
// records. The database stays open, so that records can be copied out of
// it. A record that cannot be walked raises, as any read does.
DatabaseSummary SummarizeDatabase(FileSet& files, const std::string& path);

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
  int64_t index = 0;
};

struct DatabaseDiff {
  std::vector<ChangedMotion> changed;  // in A's order
  std::vector<LoneMotion> onlyInA;
  std::vector<LoneMotion> onlyInB;

  bool Same() const { return changed.empty() && onlyInA.empty() && onlyInB.empty(); }
};

// Two records are the same when their lengths and hashes agree.
DatabaseDiff CompareDatabases(const DatabaseSummary& a, const DatabaseSummary& b);

}  // namespace motion::mod
