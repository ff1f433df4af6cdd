#include <windows.h>

#include "tests/faults/system_errors.h"

namespace faults {

const SystemErrors kSystemErrors = {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_DISK_FULL, ERROR_IO_DEVICE,
                                    "I/O error 1117."};

std::string ErrorName(int value) {
  switch (value) {
    case ERROR_FILE_NOT_FOUND:
      return "ERROR_FILE_NOT_FOUND";
    case ERROR_ACCESS_DENIED:
      return "ERROR_ACCESS_DENIED";
    case ERROR_DISK_FULL:
      return "ERROR_DISK_FULL";
    case ERROR_IO_DEVICE:
      return "ERROR_IO_DEVICE";
    default:
      return "error " + std::to_string(value);
  }
}

// The temporary is marked for deletion on close, and a file so marked
// cannot be opened again, not even to link it.
bool RemovalCanFail() { return false; }

bool LinkAside(const std::string&, const std::string&) { return false; }

void MoveBack(const std::string&, const std::string&) {}

}  // namespace faults
