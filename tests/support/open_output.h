// What a folder holds beside the unfinished output a file set has open in
// it. That output has no name on Linux; on Windows it is a hidden file until
// it is kept or discarded, and a test must not count it as left behind.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "motion/engine/file_set.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

inline std::vector<std::string> EntriesBesideOpenOutput(const TempDir& dir, const motion::FileSet& files) {
  std::vector<std::string> names = dir.Entries();
  const std::string hidden = files.output.HiddenName();
  if (hidden.empty()) return names;
  const std::string name = hidden.substr(hidden.find_last_of("\\/") + 1);
  names.erase(std::remove(names.begin(), names.end(), name), names.end());
  return names;
}

}  // namespace testing_support
