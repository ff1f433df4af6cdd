// Walking UTF-8 one sequence at a time, for the file layers' path lengths.
#pragma once

#include <cstddef>
#include <string>

namespace motion {

// The bytes of the well-formed sequence at `path[i]`, or 1 for a byte that
// starts none (each byte of a malformed sequence stands alone).
inline size_t Utf8SequenceAt(const std::string& path, size_t i) {
  const auto lead = static_cast<unsigned char>(path[i]);
  const size_t length = lead < 0x80             ? 1
                        : (lead & 0xE0) == 0xC0 ? 2
                        : (lead & 0xF0) == 0xE0 ? 3
                        : (lead & 0xF8) == 0xF0 ? 4
                                                : 1;
  if (i + length > path.size()) return 1;
  for (size_t k = 1; k < length; ++k)
    if ((static_cast<unsigned char>(path[i + k]) & 0xC0) != 0x80) return 1;
  return length;
}

}  // namespace motion
