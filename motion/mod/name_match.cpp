#include "motion/mod/name_match.h"

#include <algorithm>
#include <cstring>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace motion::mod {
namespace {

struct Key {
  uint64_t hash;
  uint32_t index;
};

int CompareNames(const Key& x, const NameTable& namesX, const Key& y, const NameTable& namesY) {
  if (x.hash != y.hash) return x.hash < y.hash ? -1 : 1;
  return std::memcmp(namesX.Field(x.index), namesY.Field(y.index), kNameFieldSize);
}

// By hash, then by name where hashes collide, then by position: the
// motions of one name form one run, in file order.
std::vector<Key> SortedKeys(const NameTable& names, NameFieldHash hash) {
  std::vector<Key> keys(names.size());
  for (uint32_t i = 0; i < names.size(); ++i) keys[i] = {hash(names.Field(i)), i};
  std::sort(keys.begin(), keys.end(), [&](const Key& x, const Key& y) {
    const int order = CompareNames(x, names, y, names);
    return order != 0 ? order < 0 : x.index < y.index;
  });
  return keys;
}

// The end of the run of one name that starts at `start`.
size_t RunEnd(const std::vector<Key>& keys, size_t start, const NameTable& names) {
  size_t end = start + 1;
  while (end < keys.size() && CompareNames(keys[start], names, keys[end], names) == 0) ++end;
  return end;
}

bool ByIndex(const LoneMotion& x, const LoneMotion& y) { return x.index < y.index; }

}  // namespace

NameTable::NameTable(uint32_t count)
    : count_(count), fields_(std::make_unique_for_overwrite<unsigned char[]>(size_t{count} * kNameFieldSize)) {}

void NameTable::Put(uint32_t i, const unsigned char* field) {
  unsigned char* kept = fields_.get() + size_t{i} * kNameFieldSize;
  size_t length = 0;
  for (int64_t k = 0; k < kNameFieldSize; ++k)
    if (field[k] != 0) kept[length++] = field[k];
  std::fill(kept + length, kept + kNameFieldSize, static_cast<unsigned char>(0));
}

std::string NameTable::Name(uint32_t i) const {
  unsigned char field[kNameFieldSize];
  std::memcpy(field, Field(i), sizeof field);
  return DecodeName(field);
}

uint64_t HashNameField(const unsigned char* field) { return XXH3_64bits(field, kNameFieldSize); }

NameMatch MatchByName(const NameTable& a, const NameTable& b, NameFieldHash hash) {
  NameMatch match;
  match.partnerOfA.resize(a.size());
  {
    const std::vector<Key> keysA = SortedKeys(a, hash);
    const std::vector<Key> keysB = SortedKeys(b, hash);
    // One name at a time: its k-th motion in A goes with its k-th in B; the
    // rest of the longer run are in one database only.
    for (size_t ia = 0, ib = 0; ia < keysA.size() || ib < keysB.size();) {
      const int order = ia == keysA.size()   ? 1
                        : ib == keysB.size() ? -1
                                             : CompareNames(keysA[ia], a, keysB[ib], b);
      const size_t endA = order <= 0 ? RunEnd(keysA, ia, a) : ia;
      const size_t endB = order >= 0 ? RunEnd(keysB, ib, b) : ib;
      const size_t paired = std::min(endA - ia, endB - ib);
      for (size_t k = 0; k < paired; ++k)
        match.partnerOfA[keysA[ia + k].index] = {keysB[ib + k].index, static_cast<uint32_t>(k)};
      for (size_t k = paired; k < endA - ia; ++k) {
        const uint32_t index = keysA[ia + k].index;
        match.onlyInA.push_back({a.Name(index), static_cast<int64_t>(k), int64_t{index}});
      }
      for (size_t k = paired; k < endB - ib; ++k) {
        const uint32_t index = keysB[ib + k].index;
        match.onlyInB.push_back({b.Name(index), static_cast<int64_t>(k), int64_t{index}});
      }
      ia = endA;
      ib = endB;
    }
  }
  std::sort(match.onlyInA.begin(), match.onlyInA.end(), ByIndex);
  std::sort(match.onlyInB.begin(), match.onlyInB.end(), ByIndex);
  int64_t lastB = -1;
  for (const Partner& partner : match.partnerOfA) {
    if (partner.indexB == kNoPartner) continue;
    if (int64_t{partner.indexB} < lastB) {
      match.orderDiffers = true;
      break;
    }
    lastB = partner.indexB;
  }
  return match;
}

}  // namespace motion::mod
