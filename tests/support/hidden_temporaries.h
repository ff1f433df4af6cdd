// Finds the hidden temporaries in a folder by listing it: the file layer
// does not tell anyone the name an unfinished output has on disk.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "motion/file/temporary_name.h"

namespace testing_support {

// The bare names of the hidden temporaries in `folder`, sorted; none if it
// cannot be listed.
inline std::vector<std::string> HiddenTemporariesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code e;
  for (std::filesystem::directory_iterator it(std::u8string(folder.begin(), folder.end()), e), end; !e && it != end;
       it.increment(e)) {
    const std::u8string name = it->path().filename().u8string();
    std::string text(name.begin(), name.end());
    if (motion::IsHiddenTemporaryName(text)) names.push_back(std::move(text));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The folder of `path` as a prefix to put before a bare name, its separator
// included, as the file layer joins them.
// Each platform's half of the test support defines it.
std::string FolderPrefixOf(const std::string& path);

// Runs `create`, which makes a temporary for the output `path`, and returns
// the path of the one hidden temporary that is new in its folder after it,
// or "" when there is none (the temporary has no name) or more than one.
template <typename Create>
std::string HiddenTemporaryMadeBy(const std::string& path, Create&& create) {
  const std::string prefix = FolderPrefixOf(path);
  const std::string folder = prefix.empty() ? "." : prefix;
  const std::vector<std::string> before = HiddenTemporariesIn(folder);
  create();
  std::vector<std::string> added;
  for (const std::string& name : HiddenTemporariesIn(folder))
    if (!std::binary_search(before.begin(), before.end(), name)) added.push_back(name);
  return added.size() == 1 ? prefix + added[0] : std::string();
}

}  // namespace testing_support
