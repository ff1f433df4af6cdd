// What a folder holds beside the unfinished output a file set has open in
// it. That output has no name on Linux; on Windows it is a hidden file until
// it is kept or discarded, and a test must not count it as left behind.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/hidden_temporaries.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

// Leaves out one hidden temporary, taken for the open output's: a second
// one is left behind by something else and stays in the list.
inline std::vector<std::string> EntriesBesideOpenOutput(const TempDir& dir) {
  std::vector<std::string> names = dir.Entries();
  const std::vector<std::string> hidden = HiddenTemporariesIn(dir.path());
  if (!hidden.empty()) names.erase(std::find(names.begin(), names.end(), hidden.front()));
  return names;
}

}  // namespace testing_support
