#include <gtest/gtest.h>

#include "motion/format/name_escape.h"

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
      // The name bytes Windows-1252 leaves undefined decode to C1 controls.
      {"a\xC2\x81" "b\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D", "a\\x81b\\x8D\\x8F\\x90\\x9D"},
      {"\xC2\x80\xC2\x9F", "\\x80\\x9F"},  // the whole C1 range
      // Neighbours that are printable: U+00A0, U+00BF, and U+0101 whose second byte is 0x81.
      {"\xC2\xA0\xC2\xBF\xC4\x81", "\xC2\xA0\xC2\xBF\xC4\x81"},
      {"\xC2", "\xC2"},  // a lone lead byte at the end
      {"", ""},
  };
  std::string reused = "left over from a longer name";
  for (const Case& c : cases) {
    EXPECT_EQ(motion::EscapeName(c.name), c.printed);
    motion::EscapeNameInto(reused, c.name);
    EXPECT_EQ(reused, c.printed);
  }
}
