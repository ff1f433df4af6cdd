// On POSIX a path is limited in characters: a well-formed UTF-8 sequence is one.
#include "motion/file/file_system.h"
#include "motion/file/utf8_sequence.h"

namespace motion {

size_t PathLength(const std::string& path) {
  size_t characters = 0;
  for (size_t i = 0; i < path.size(); ++characters) i += Utf8SequenceAt(path, i);
  return characters;
}

}  // namespace motion
