// Matching the motions of A and B by name and occurrence, for when their
// names differ (renamed, inserted, removed, moved). Each database's names
// become one array of (name hash, position), sorted, and the two arrays are
// merged: no node per name, and the names themselves are compared only
// where two hashes agree, so that a collision never pairs two names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "motion/engine/side_work.h"
#include "motion/format/layout.h"
#include "motion/mod/diff.h"

namespace motion::mod {

// The name fields of one database, each kept as its NameFieldBytes padded
// with zeros: two motions have the same name exactly when their fields here
// agree byte for byte.
class NameTable {
 public:
  explicit NameTable(uint32_t count);
  uint32_t size() const { return count_; }
  // Keeps the field of motion `i`, `kNameFieldSize` bytes as the file has them.
  void Put(uint32_t i, const unsigned char* field);
  const unsigned char* Field(uint32_t i) const { return fields_.get() + size_t{i} * kNameFieldSize; }
  // The name of motion `i`, UTF-8.
  std::string Name(uint32_t i) const;

 private:
  uint32_t count_;
  std::unique_ptr<unsigned char[]> fields_;
};

inline constexpr uint32_t kNoPartner = UINT32_MAX;

// What a motion of A goes with in B.
struct Partner {
  uint32_t positionB = kNoPartner;  // kNoPartner when its name and occurrence are not in B
  uint32_t occurrence = 0;
};

struct NameMatch {
  std::vector<Partner> partnerOfA;  // one per motion of A, in A's order
  std::vector<LoneMotion> onlyInA;  // in A's order
  std::vector<LoneMotion> onlyInB;  // in B's order
  bool orderDiffers = false;        // the matched motions come in another order in B
};

// Reduces a field of a NameTable to the hash the matching sorts by.
using NameFieldHash = uint64_t (*)(const unsigned char* field);
// XXH3-64 of the field.
uint64_t HashNameField(const unsigned char* field);

// B's keys are made on a helper thread where `threads` allows.
NameMatch MatchByName(const NameTable& a, const NameTable& b, HelperThreads threads,
                      NameFieldHash hash = HashNameField);

}  // namespace motion::mod
