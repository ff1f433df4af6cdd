// What the bad-input tests share: an opening and splice that report their
// outcome, and the small database they start from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/database_builder.h"

namespace faults {

inline const std::string kEarlierOutput = "an earlier output";

struct Outcome {
  std::optional<std::string> error;  // the message, or none on success
  std::vector<std::string> names;
  int64_t operations = 0;
  int64_t writes = 0;  // writes and copies into the output
};

// Opens `database` and splices `position` with `replacement`, counting the
// file operations it takes.
Outcome OpenAndSplice(const std::string& database, int64_t position, const std::string& replacement);

// Walk, Run (long form) and Jump, then a tail.
testing_support::DatabaseBuilder SmallDatabase();

// Splices with `path` as the database and then as the replacement: each time
// `message` and nothing changed, and a good replacement still works after.
void ExpectRefusedEitherWay(const std::string& path, const std::string& message, const std::string& database,
                            const std::string& good);

}  // namespace faults
