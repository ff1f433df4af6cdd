// The splice as a rule over whole byte strings, to compare outputs against:
// the database before the record, the replacement, the database after the
// record, with the first and last four bytes each moved by the change in
// length (modulo 2^32).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// One record's bytes and what takes their place.
struct Swap {
  int64_t recordOffset;
  int64_t recordLength;
  std::string replacement;
};

// Several records replaced at once, `swaps` in file order: the size words
// move once, by the total change.
inline std::string ExpectedSplices(const std::string& database, const std::vector<Swap>& swaps) {
  std::string out;
  size_t from = 0;
  for (const Swap& swap : swaps) {
    out += database.substr(from, static_cast<size_t>(swap.recordOffset) - from) + swap.replacement;
    from = static_cast<size_t>(swap.recordOffset + swap.recordLength);
  }
  out += database.substr(from);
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

inline std::string ExpectedSplice(const std::string& database, int64_t recordOffset, int64_t recordLength,
                                  const std::string& replacement) {
  return ExpectedSplices(database, {{recordOffset, recordLength, replacement}});
}

}  // namespace testing_support
