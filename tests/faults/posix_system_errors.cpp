/*
 * Gives the fault tests their POSIX error numbers and names, and uses a hard link and a rename to
 * keep a file's contents reachable after its first name is removed.
 */
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tests/faults/system_errors.h"

namespace faults {

const SystemErrors kSystemErrors = {ENOENT, EACCES, ENOSPC, EIO, "I/O error 1005."};

std::string ErrorName(int value) {
  // Null for a number it does not know, hence the fallback below.
  const char* name = strerrorname_np(value);
  return name ? name : "errno " + std::to_string(value);
}

bool RemovalCanFail() { return true; }

bool LinkAside(const std::string& name, const std::string& aside) { return ::link(name.c_str(), aside.c_str()) == 0; }

void MoveBack(const std::string& aside, const std::string& name) { std::rename(aside.c_str(), name.c_str()); }

}  // namespace faults
