/*
 * Builds a name around ten random picks from 36 characters; `sizeof kAlphabet - 1` keeps the
 * terminating NUL out of the draw.
 */
#include "motion/temporary_name.h"

#include <random>

namespace motion {

std::string HiddenTemporaryName() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  std::string suffix;
  for (int i = 0; i < 10; ++i) suffix += kAlphabet[device() % (sizeof kAlphabet - 1)];
  return ".varkinet-" + suffix + ".tmp";
}

}  // namespace motion
