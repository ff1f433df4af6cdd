// Databases for the mod tests, built from named records, and the records
// themselves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/database_builder.h"
#include "tests/support/database_by_parts.h"

namespace cli_tests {

using testing_support::AppendWord;

using testing_support::Long;
using testing_support::Short;

struct Motion {
  std::string name;
  std::string record;
};

// A database of `motions`, whose leading and trailing size words both hold
// its length, so that a splice keeps them equal to the length of its output.
inline std::string Database(const std::vector<Motion>& motions) {
  std::string body(292, 'h');
  AppendWord(body, 0x11111111);
  AppendWord(body, 0x22222222);
  AppendWord(body, static_cast<uint32_t>(motions.size()));
  for (const Motion& m : motions) body += m.name + std::string(17 - m.name.size(), '\0');
  AppendWord(body, 1);
  body += std::string(24, 'i');
  AppendWord(body, 0x33333333);
  for (const Motion& m : motions) body += m.record;
  const uint32_t length = static_cast<uint32_t>(4 + body.size() + 4);
  std::string file;
  AppendWord(file, length);
  file += body;
  AppendWord(file, length);
  return file;
}

}  // namespace cli_tests
