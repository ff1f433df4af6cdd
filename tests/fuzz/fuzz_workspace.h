// Where a fuzz target keeps its files: in memory, for speed, or on the real
// file system, for the system-call paths. The checks run alike over both.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "motion/file/file_system.h"

namespace fuzzing {

class Workspace {
 public:
  virtual ~Workspace() = default;
  virtual motion::FileSystem& system() = 0;
  // The path the library is given for the file called `name`.
  virtual std::string Path(const std::string& name) const = 0;
  virtual void Write(const std::string& name, const std::string& bytes) = 0;
  virtual std::optional<std::string> Read(const std::string& name) = 0;
  // Every file there, whatever its name: hidden temporaries count too.
  virtual size_t FileCount() = 0;
  // Removes every file, so that a run starts from nothing.
  virtual void Clear() = 0;
};

}  // namespace fuzzing
