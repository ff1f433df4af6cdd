/*
 * Runs names through cli::EscapeName: backslashes are doubled, the control bytes tried and 0x7F
 * become \x with two uppercase hex digits, and UTF-8 stays.
 */
#include <gtest/gtest.h>

#include "cli/name_escape.h"

TEST(EscapeName, KeepsEveryNameOnOneLine) {
  struct Case {
    std::string name;
    std::string printed;
  };
  const Case cases[] = {
      {"Walk", "Walk"},
      {"a\\b", "a\\\\b"},
      {"line\nbreak\ttab", "line\\x0Abreak\\x09tab"},
      {"\x01\x1F\x7F", "\\x01\\x1F\\x7F"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},  // UTF-8 passes through
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(cli::EscapeName(c.name), c.printed);
}
