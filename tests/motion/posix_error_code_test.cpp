/*
 * Wraps errno values as system-category errors, converts each with ErrorCodeFromSystem and
 * compares the result with a table, then follows one through to its message text.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "motion/error.h"

namespace {

TEST(ErrorText, ErrnoMapsToTheListedCodesAndNothingElse) {
  struct Case {
    int errnoValue;
    int code;
  };
  // An errno with no listed code becomes 1000 plus its value: EIO is 5, so it gives 1005 and stays
  // distinct from the 5 that EACCES gives.
  const Case cases[] = {
      {ENOENT, 2},  {ENOTDIR, 3},      {ENAMETOOLONG, 3},     {ELOOP, 3},
      {EMFILE, 4},  {ENFILE, 4},       {EACCES, 5},           {EPERM, 5},
      {EROFS, 5},   {EISDIR, 5},       {ENOSPC, 101},         {EDQUOT, 101},
      {EFBIG, 101}, {EIO, 1000 + EIO}, {ESRCH, 1000 + ESRCH}, {ENETUNREACH, 1000 + ENETUNREACH},
  };
  auto codeOf = [](int errnoValue) { return motion::ErrorCodeFromSystem({errnoValue, std::system_category()}); };
  for (const Case& c : cases) EXPECT_EQ(codeOf(c.errnoValue), c.code) << c.errnoValue;
  EXPECT_EQ(motion::ErrorMessage(codeOf(EIO)), "I/O error 1005.");
}

}  // namespace
