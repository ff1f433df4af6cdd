// The hash that names a record's bytes in a mod: XXH3-128. A mod is checked
// against accidents (another version of the game, someone else's change, a
// file damaged in transit), not against forgery: whoever makes a mod already
// chooses the bytes that go in. So the fast hash, which keeps a walk of a
// large database bound by the disk rather than the hash.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "motion/file/input_file.h"

namespace motion::mod {

// The 16 bytes of the hash in its canonical (big-endian) order.
using Hash128 = std::array<unsigned char, 16>;

// A whole file, as a mod remembers the database it was made from.
struct DatabaseSummary {
  int64_t length = 0;
  Hash128 hash{};
};

// 32 lowercase hexadecimal digits.
std::string HashToHex(const Hash128& hash);
// Nothing unless `text` is exactly 32 hexadecimal digits, either case.
[[nodiscard]] std::optional<Hash128> HashFromHex(const std::string& text);

// Hashes bytes given in any number of pieces.
class Hasher {
 public:
  Hasher();
  ~Hasher();
  Hasher(const Hasher&) = delete;
  Hasher& operator=(const Hasher&) = delete;
  // Starts again with no bytes, keeping the state's memory.
  void Reset();
  void Update(const void* data, size_t size);
  Hash128 Digest() const;
  // Makes this hasher's state a copy of `other`'s, to go on from there.
  void CopyFrom(const Hasher& other);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Hashes bytes given at once: for a short record, much quicker than a Hasher.
Hash128 HashBytes(const void* data, size_t size);

// Hashes `length` bytes of `file` from `offset`, reading them in blocks.
// A file that ends before is a short read.
Hash128 HashRange(InputFile& file, int64_t offset, int64_t length);

}  // namespace motion::mod
