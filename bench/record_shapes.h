// The sequence of record shapes a generated database holds. The sequence
// depends only on the seed, so it can be drawn twice: once to count records
// for a target size, once to write them.
#pragma once

#include <cstdint>

namespace bench {

// splitmix64: tiny, fast, and the same on every platform and library, which
// the standard distributions are not.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A value in [0, bound); the slight modulo bias does not matter here.
  uint32_t Below(uint32_t bound) { return static_cast<uint32_t>(Next() % bound); }

 private:
  uint64_t state_;
};

struct RecordShape {
  bool longForm = false;
  int selector = 0;        // short form: the selector word that is non-zero
  uint32_t keyCount = 0;   // long form: K >= 1
  uint32_t pairCount = 0;  // long form: J
  int64_t Length() const;
};

// Draws a mix of short records and long ones of varied K and J, with an
// occasional much larger long record.
RecordShape DrawShape(Random& random);

}  // namespace bench
