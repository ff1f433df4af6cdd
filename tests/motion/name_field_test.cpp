#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "motion/format/layout.h"

namespace motion {
namespace {

struct FieldCase {
  const char* what;
  std::string field;  // padded with zeros to kNameFieldSize
  std::string kept;   // NameFieldBytes
  std::string name;   // DecodeName, UTF-8
};

// Every zero byte goes, wherever it stands; every other byte is one
// Windows-1252 character.
TEST(NameField, DropsEveryZeroWhereverItStands) {
  const FieldCase cases[] = {
      {"zeros after", std::string("Run"), "Run", "Run"},
      {"zeros before", std::string("\0\0Run", 5), "Run", "Run"},
      {"zeros between", std::string("R\0u\0\0n", 6), "Run", "Run"},
      {"no zero at all", std::string(17, 'x'), std::string(17, 'x'), std::string(17, 'x')},
      {"only zeros", std::string(), "", ""},
      {"Windows-1252", std::string("\x80\0\xE9", 3), "\x80\xE9", "\xE2\x82\xAC\xC3\xA9"},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.what);
    unsigned char field[kNameFieldSize] = {};
    std::memcpy(field, c.field.data(), c.field.size());
    char kept[kNameFieldSize];
    const std::string_view bytes = NameFieldBytes(field, kept);
    EXPECT_EQ(bytes, c.kept);
    EXPECT_EQ(static_cast<const void*>(bytes.data()), static_cast<const void*>(kept));  // no copy of its own
    EXPECT_EQ(DecodeName(field), c.name);
    std::string encoded;
    ASSERT_TRUE(EncodeName(c.name, encoded));
    EXPECT_EQ(encoded, c.kept);
  }
}

}  // namespace
}  // namespace motion
