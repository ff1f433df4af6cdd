// The one folder a fuzzing process works in: created on first use, removed
// with everything in it when the process exits normally.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzing {

inline const std::string& FuzzFolder() {
  // Never destroyed, so that the exit handler below can still read it.
  static const std::string* folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "varkinet-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    auto* path = new std::string(pattern);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(FuzzFolder(), ignored);
    });
    return path;
  }();
  return *folder;
}

// Whether the folder holds exactly `count` entries.
inline bool FolderHolds(size_t count) {
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(FuzzFolder())) ++entries;
  return entries == count;
}

}  // namespace fuzzing
