// Real file systems mounted for one test, each unmounted again when the
// Mounts object goes, last first, whether the test passed or not.
#pragma once

#include <string>
#include <vector>

namespace realfs {

struct MountOutcome {
  enum Kind { kMounted, kUnavailable, kFailed } kind = kFailed;
  std::string reason;  // why not, when not mounted
};

// The full path of an installed program, looked up in PATH and the sbin
// folders, or "" when it is not installed.
std::string FindProgram(const std::string& name);

class Mounts {
 public:
  // `scratchDir` receives the commands' output; it must lie outside every mount.
  explicit Mounts(std::string scratchDir) : scratchDir_(std::move(scratchDir)) {}
  ~Mounts();
  Mounts(const Mounts&) = delete;
  Mounts& operator=(const Mounts&) = delete;

  // Runs a mount command (its first word a program name) that mounts on
  // `target`. Unavailable means this machine cannot do it: not root, the
  // program missing, or the kernel refusing for want of permission or support.
  MountOutcome Mount(std::vector<std::string> command, const std::string& target);
  // Runs a command that prepares or changes a mount, such as mkfs or a remount.
  MountOutcome RunTool(std::vector<std::string> command);

 private:
  MountOutcome Run(std::vector<std::string> command);

  std::string scratchDir_;
  std::vector<std::string> targets_;
};

}  // namespace realfs
