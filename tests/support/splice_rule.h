// The splice as a rule over whole byte strings, to compare outputs against:
// the database before the record, the replacement, the database after the
// record, with the first and last four bytes each moved by the change in
// length (modulo 2^32).
#pragma once

#include <cstdint>
#include <string>

namespace testing_support {

inline std::string ExpectedSplice(const std::string& database, int64_t recordOffset, int64_t recordLength,
                                  const std::string& replacement) {
  std::string out = database.substr(0, static_cast<size_t>(recordOffset)) + replacement +
                    database.substr(static_cast<size_t>(recordOffset + recordLength));
  auto delta = static_cast<uint32_t>(static_cast<int64_t>(out.size()) - static_cast<int64_t>(database.size()));
  auto addAt = [&](size_t at) {
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i) word |= uint32_t{static_cast<unsigned char>(out[at + i])} << (8 * i);
    word += delta;
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>(word >> (8 * i));
  };
  addAt(0);
  addAt(out.size() - 4);
  return out;
}

}  // namespace testing_support
