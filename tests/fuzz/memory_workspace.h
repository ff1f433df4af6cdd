/*
 * Keeps a fuzz target's files in one MemoryFileSystem, shared by the library through system() and
 * by the target's own reads, writes and counts; names serve as paths unchanged, and files stay
 * until Clear is called.
 */
#pragma once

#include "tests/fuzz/fuzz_workspace.h"
#include "tests/support/memory_file_system.h"

namespace fuzzing {

class MemoryWorkspace final : public Workspace {
 public:
  motion::FileSystem& system() override { return files_; }
  std::string Path(const std::string& name) const override { return name; }
  void Write(const std::string& name, const std::string& bytes) override { files_.WriteFile(name, bytes); }
  std::optional<std::string> Read(const std::string& name) override { return files_.ReadFile(name); }
  size_t FileCount() override { return files_.FileCount(); }
  void Clear() override { files_.Clear(); }

 private:
  testing_support::MemoryFileSystem files_;
};

}  // namespace fuzzing
