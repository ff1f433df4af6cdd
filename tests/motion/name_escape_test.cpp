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
      {"a\xC2\x81"
       "b\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D",
       "a\\x81b\\x8D\\x8F\\x90\\x9D"},
      {"\xC2\x80\xC2\x9F", "\\x80\\x9F"},  // the whole C1 range
      // Neighbours that are printable: U+00A0, U+00BF, and U+0101 whose second byte is 0x81.
      {"\xC2\xA0\xC2\xBF\xC4\x81", "\xC2\xA0\xC2\xBF\xC4\x81"},
      {"\xC2", "\xC2"},  // a lone lead byte at the end
      {"", ""},
      // What reorders or breaks a line unseen: U+202E, U+2066, U+200F, U+2028, U+061C.
      {"a\xE2\x80\xAEgpj.exe", "a\\u202Egpj.exe"},
      {"\xE2\x81\xA6\xE2\x80\x8F\xE2\x80\xA8\xD8\x9C", "\\u2066\\u200F\\u2028\\u061C"},
      // Their printable neighbours U+2027, U+202F, U+2065 (unassigned), U+206A, and a 4-byte U+1F600.
      {"\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA\xF0\x9F\x98\x80",
       "\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA\xF0\x9F\x98\x80"},
      // Bytes that are no UTF-8: a lone 0x9B (an 8-bit CSI) is escaped, a
      // lone 0xE9 (Latin-1 e acute) passes; a cut sequence is no character.
      {"\x9B"
       "31m\xE9",
       "\\x9B"
       "31m\xE9"},
      {"\xE2\x80", "\xE2\\x80"},
      {"\xC0\x80", "\xC0\\x80"},  // an overlong zero
  };
  std::string reused = "left over from a longer name";
  for (const Case& c : cases) {
    EXPECT_EQ(motion::EscapeName(c.name), c.printed);
    motion::EscapeNameInto(reused, c.name);
    EXPECT_EQ(reused, c.printed);
  }
}

TEST(EscapeLine, EscapesAsANameButKeepsBackslashes) {
  EXPECT_EQ(motion::EscapeLine("ev\x1B]0;pwn\x07il\\mod.json: \"a\\x01\""),
            "ev\\x1B]0;pwn\\x07il\\mod.json: \"a\\x01\"");
  EXPECT_EQ(motion::EscapeLine("C:\\mods\\\xE2\x80\xAEnur"), "C:\\mods\\\\u202Enur");
}
