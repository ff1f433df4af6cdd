/*
 * Wraps the streaming and one-shot forms of XXH3-128 and turns their results into bytes and
 * hexadecimal text. Both forms end in Canonical, so the same bytes give the same Hash128 whether
 * they come in pieces or at once. HashRange feeds a Hasher block by block, and HashFromHex reads
 * back what HashToHex writes.
 */
#include "motion/mod/record_hash.h"

#include <algorithm>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace motion::mod {

// Completed here so that the header needs no xxhash; the destructor is defaulted below this point
// because unique_ptr must see the whole type to delete it.
struct Hasher::State {
  XXH3_state_t xxh;
};

// Zeroed memory is not a started XXH3 state, so Reset has to run before the first Update or
// Digest.
Hasher::Hasher() : state_(std::make_unique<State>()) { Reset(); }
Hasher::~Hasher() = default;

void Hasher::Reset() { XXH3_128bits_reset(&state_->xxh); }

void Hasher::Update(const void* data, size_t size) { XXH3_128bits_update(&state_->xxh, data, size); }

void Hasher::CopyFrom(const Hasher& other) { XXH3_copyState(&state_->xxh, &other.state_->xxh); }

namespace {
Hash128 Canonical(XXH128_hash_t value) {
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, value);
  Hash128 hash;
  std::copy(std::begin(canonical.digest), std::end(canonical.digest), hash.begin());
  return hash;
}
}  // namespace

Hash128 Hasher::Digest() const { return Canonical(XXH3_128bits_digest(&state_->xxh)); }

Hash128 HashBytes(const void* data, size_t size) { return Canonical(XXH3_128bits(data, size)); }

std::string HashToHex(const Hash128& hash) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : hash) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

std::optional<Hash128> HashFromHex(const std::string& text) {
  if (text.size() != 32) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  Hash128 hash;
  for (size_t i = 0; i < hash.size(); ++i) {
    const int high = digit(text[2 * i]), low = digit(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // The digits "a3" give 10 << 4 | 3 = 163.
    hash[i] = static_cast<unsigned char>(high << 4 | low);
  }
  return hash;
}

Hash128 HashRange(InputFile& file, int64_t offset, int64_t length) {
  constexpr int64_t kBlock = int64_t{1} << 16;
  // A length of 100000 is read as 65536 and then 34464 bytes; zero or less reads nothing and gives
  // the hash of no bytes.
  std::vector<unsigned char> block(static_cast<size_t>(std::clamp<int64_t>(length, 1, kBlock)));
  Hasher hasher;
  while (length > 0) {
    const size_t step = static_cast<size_t>(std::min<int64_t>(length, kBlock));
    file.ReadExactAt(block.data(), step, offset);
    hasher.Update(block.data(), step);
    offset += static_cast<int64_t>(step);
    length -= static_cast<int64_t>(step);
  }
  return hasher.Digest();
}

}  // namespace motion::mod
