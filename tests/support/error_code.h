// Runs an action and tells which IoError it raised: 0 when it raised none.
#pragma once

#include <functional>

#include "motion/error.h"

namespace testing_support {

inline int ErrorCodeOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const motion::Error& e) {
    return e.code();
  }
  return 0;
}

}  // namespace testing_support
