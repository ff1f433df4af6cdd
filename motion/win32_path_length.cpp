// Windows limits paths in UTF-16 code units: a character beyond U+FFFF (four
// UTF-8 bytes) takes two.
#include "motion/file_system.h"
#include "motion/utf8_sequence.h"

namespace motion {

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
