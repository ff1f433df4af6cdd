// A database built from its parts, each given as it is, so that a test can
// change one and leave the rest: for diff, which tells the parts apart.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/database_builder.h"

namespace testing_support {

// A short record: every selector non-zero.
inline std::string Short(char fill) { return std::string(112, fill); }

// A long record with key count K and pair count J: no selector set.
inline std::string Long(uint32_t keyCount, uint32_t pairCount, char fill) {
  std::string record(36, fill);
  record += std::string(60, '\0');
  AppendWord(record, keyCount);
  AppendWord(record, 0xA1A2A3A4);
  AppendWord(record, pairCount);
  record += std::string(16, fill);
  record += std::string(12 * (keyCount - 1) + 8 * pairCount, fill);
  return record;
}

struct Motion {
  std::string field;  // the name field's bytes, zeros and all; padded with zeros to 17
  std::string record;
};

// Every part of a database, to change one at a time.
struct Database {
  std::string header = std::string(300, 'h');  // after the leading size word, through the two opaque words
  std::vector<Motion> motions;
  uint32_t indexCount = 1;
  char indexFill = 'i';
  uint32_t sectionWord = 0x33333333;
  std::string tail = "tail";
  int64_t sizeWordsOff = 0;  // added to both size words, which otherwise hold the length

  std::string Build() const {
    std::string body = header;
    AppendWord(body, static_cast<uint32_t>(motions.size()));
    for (const Motion& m : motions) body += m.field + std::string(17 - m.field.size(), '\0');
    AppendWord(body, indexCount);
    body += std::string(24 * size_t{indexCount}, indexFill);
    AppendWord(body, sectionWord);
    for (const Motion& m : motions) body += m.record;
    body += tail;
    const auto sizeWord = static_cast<uint32_t>(static_cast<int64_t>(4 + body.size() + 4) + sizeWordsOff);
    std::string file;
    AppendWord(file, sizeWord);
    file += body;
    AppendWord(file, sizeWord);
    return file;
  }
};

// Two motions of one name among others, short and long records.
inline Database FiveMotions() {
  Database d;
  d.motions = {{"Walk", Short('w')},
               {"Run", Long(2, 1, 'r')},
               {"Idle", Short('i')},
               {"Run", Short('R')},
               {"Jump", Short('j')}};
  return d;
}

}  // namespace testing_support
