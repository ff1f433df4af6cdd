// The one read loop the library's files share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <system_error>

#include "motion/error.h"

namespace motion {

// Reads from `file` (anything with the file layer's ReadAt) until `count`
// bytes are in or the file ends; returns how many came. Raises the first
// failure the file layer reports.
template <typename File>
[[nodiscard]] size_t ReadUpTo(File& file, void* buffer, size_t count, int64_t offset) {
  size_t total = 0;
  while (total < count) {
    size_t done = 0;
    if (std::error_code e =
            file.ReadAt(static_cast<char*>(buffer) + total, count - total, offset + static_cast<int64_t>(total), &done))
      throw SystemError(e);
    if (done == 0) break;
    total += done;
  }
  return total;
}

}  // namespace motion
