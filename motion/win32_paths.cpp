#include "motion/win32_paths.h"

#include "motion/file_system.h"
#include "motion/utf8_sequence.h"

namespace motion {

std::string FolderPrefix(const std::string& path) {
  const size_t separator = path.find_last_of("\\/");
  if (separator != std::string::npos) return path.substr(0, separator + 1);
  const char drive = static_cast<char>(path.empty() ? 0 : path[0] | 0x20);
  if (path.size() >= 2 && path[1] == ':' && drive >= 'a' && drive <= 'z') return path.substr(0, 2);
  return {};
}

// Windows limits paths in UTF-16 code units: a character beyond U+FFFF (four
// UTF-8 bytes) takes two.
size_t PathLength(const std::string& path) {
  size_t units = 0;
  for (size_t i = 0; i < path.size();) {
    const size_t length = Utf8SequenceAt(path, i);
    units += length == 4 ? 2 : 1;
    i += length;
  }
  return units;
}

}  // namespace motion
