// The real file system: one folder per fuzzing process, created on first
// use and removed with everything in it when the process exits normally.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/faults/fault_injecting_file_system.h"
#include "tests/fuzz/fuzz_workspace.h"
#include "tests/support/temp_dir.h"

namespace fuzzing {

class FolderWorkspace final : public Workspace {
 public:
  // Disk flushes would only slow the search down.
  FolderWorkspace() { system_.SkipRealSyncs(true); }

  motion::FileSystem& system() override { return system_; }
  std::string Path(const std::string& name) const override { return Folder() + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) override {
    testing_support::WriteFile(Path(name), bytes);
  }
  std::optional<std::string> Read(const std::string& name) override {
    if (!std::filesystem::exists(Path(name))) return std::nullopt;
    return testing_support::ReadFile(Path(name));
  }
  size_t FileCount() override {
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(Folder())) ++entries;
    return entries;
  }
  void Clear() override {
    system_.Reset();  // or its journal of operations grows with every execution
    for (const auto& entry : std::filesystem::directory_iterator(Folder())) std::filesystem::remove_all(entry);
  }

 private:
  static const std::string& Folder() {
    // Never destroyed, so that the exit handler below can still read it.
    static const std::string* folder = [] {
      std::string pattern = (std::filesystem::temp_directory_path() / "varkinet-fuzz-XXXXXX").string();
      if (!mkdtemp(pattern.data())) std::abort();
      auto* path = new std::string(pattern);
      std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(Folder(), ignored);
      });
      return path;
    }();
    return *folder;
  }

  faults::FaultInjectingFileSystem system_;
};

}  // namespace fuzzing
