#include "motion/mod/name_match.h"
#include "motion/file/uninitialized_array.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <string_view>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace motion::mod {
namespace {

struct Key {
  uint64_t hash;
  uint32_t position;
};

int CompareNames(const Key& x, const NameTable& namesX, const Key& y, const NameTable& namesY) {
  if (x.hash != y.hash) return x.hash < y.hash ? -1 : 1;
  return std::memcmp(namesX.Field(x.position), namesY.Field(y.position), kNameFieldSize);
}

int CompareHashes(const Key& x, const NameTable&, const Key& y, const NameTable&) {
  return x.hash == y.hash ? 0 : x.hash < y.hash ? -1 : 1;
}

// By hash, then by position: with no collision, the motions of one name form
// one run, in file order. The hashes are spread evenly, so the keys are
// dealt by their top bits into buckets of a few each, in file order, and
// each bucket sorted on its own: two passes over the names and short sorts
// that stay in the cache, where one sort of them all would not. Each hash
// is taken twice, to count and to deal, which costs less than keeping the
// keys twice over.
std::vector<Key> KeysByHash(const NameTable& names, NameFieldHash hash) {
  const int bits = std::clamp(static_cast<int>(std::bit_width(names.size())) - 3, 1, 20);
  const int shift = 64 - bits;
  std::vector<uint32_t> next((size_t{1} << bits) + 1);
  for (uint32_t i = 0; i < names.size(); ++i) ++next[(hash(names.Field(i)) >> shift) + 1];
  for (size_t k = 1; k < next.size(); ++k) next[k] += next[k - 1];
  const std::vector<uint32_t> starts = next;
  std::vector<Key> keys(names.size());
  for (uint32_t i = 0; i < names.size(); ++i) {
    const uint64_t h = hash(names.Field(i));
    keys[next[h >> shift]++] = {h, i};
  }
  const auto byHash = [](const Key& x, const Key& y) {
    return x.hash != y.hash ? x.hash < y.hash : x.position < y.position;
  };
  for (size_t k = 0; k + 1 < starts.size(); ++k)
    std::sort(keys.begin() + starts[k], keys.begin() + starts[k + 1], byHash);
  return keys;
}

// By hash, then by name where hashes collide, then by position: the
// motions of one name form one run, in file order, whatever the hashes.
std::vector<Key> KeysByName(const NameTable& names, NameFieldHash hash) {
  std::vector<Key> keys(names.size());
  for (uint32_t i = 0; i < names.size(); ++i) keys[i] = {hash(names.Field(i)), i};
  std::sort(keys.begin(), keys.end(), [&](const Key& x, const Key& y) {
    const int order = CompareNames(x, names, y, names);
    return order != 0 ? order < 0 : x.position < y.position;
  });
  return keys;
}

// Whether every run of one hash holds one name. Only the names that share
// a hash are looked at: mostly a name's own repeats.
[[nodiscard]] bool RunsHoldOneName(const std::vector<Key>& keys, const NameTable& names) {
  for (size_t k = 1, start = 0; k < keys.size(); ++k) {
    if (keys[k].hash != keys[start].hash)
      start = k;
    else if (std::memcmp(names.Field(keys[k].position), names.Field(keys[start].position), kNameFieldSize) != 0)
      return false;
  }
  return true;
}

// Merges the sorted keys one name at a time, `compare` telling names apart:
// a name's k-th motion in A goes with its k-th in B; the rest of the longer
// run are in one database only.
template <typename Compare>
NameMatch Merge(const std::vector<Key>& keysA, const NameTable& a, const std::vector<Key>& keysB, const NameTable& b,
                Compare compare) {
  NameMatch match;
  match.partnerOfA.resize(a.size());
  const auto runEnd = [&](const std::vector<Key>& keys, size_t start, const NameTable& names) {
    size_t end = start + 1;
    while (end < keys.size() && compare(keys[start], names, keys[end], names) == 0) ++end;
    return end;
  };
  for (size_t ia = 0, ib = 0; ia < keysA.size() || ib < keysB.size();) {
    const int order = ia == keysA.size() ? 1 : ib == keysB.size() ? -1 : compare(keysA[ia], a, keysB[ib], b);
    const size_t endA = order <= 0 ? runEnd(keysA, ia, a) : ia;
    const size_t endB = order >= 0 ? runEnd(keysB, ib, b) : ib;
    const size_t paired = std::min(endA - ia, endB - ib);
    for (size_t k = 0; k < paired; ++k)
      match.partnerOfA[keysA[ia + k].position] = {keysB[ib + k].position, static_cast<uint32_t>(k)};
    for (size_t k = paired; k < endA - ia; ++k) {
      const uint32_t position = keysA[ia + k].position;
      match.onlyInA.push_back({a.Name(position), static_cast<int64_t>(k), int64_t{position}});
    }
    for (size_t k = paired; k < endB - ib; ++k) {
      const uint32_t position = keysB[ib + k].position;
      match.onlyInB.push_back({b.Name(position), static_cast<int64_t>(k), int64_t{position}});
    }
    ia = endA;
    ib = endB;
  }
  return match;
}

// Whether each pair made by hash holds one name in A and B. In A's order,
// and so mostly in B's too: the fields are read nearly front to back.
[[nodiscard]] bool PartnersAgree(const NameMatch& match, const NameTable& a, const NameTable& b) {
  for (uint32_t i = 0; i < a.size(); ++i) {
    const uint32_t j = match.partnerOfA[i].positionB;
    if (j != kNoPartner && std::memcmp(a.Field(i), b.Field(j), kNameFieldSize) != 0) return false;
  }
  return true;
}

bool ByPosition(const LoneMotion& x, const LoneMotion& y) { return x.position < y.position; }

}  // namespace

NameTable::NameTable(uint32_t count)
    : count_(count), fields_(UninitializedArray<unsigned char>(size_t{count} * kNameFieldSize)) {}

void NameTable::Put(uint32_t i, const unsigned char* field) {
  unsigned char* stored = fields_.get() + size_t{i} * kNameFieldSize;
  char kept[kNameFieldSize];
  const std::string_view bytes = NameFieldBytes(field, kept);
  std::memcpy(stored, bytes.data(), bytes.size());
  std::fill(stored + bytes.size(), stored + kNameFieldSize, static_cast<unsigned char>(0));
}

std::string NameTable::Name(uint32_t i) const {
  unsigned char field[kNameFieldSize];
  std::memcpy(field, Field(i), sizeof field);
  return DecodeName(field);
}

uint64_t HashNameField(const unsigned char* field) { return XXH3_64bits(field, kNameFieldSize); }

NameMatch MatchByName(const NameTable& a, const NameTable& b, HelperThreads threads, NameFieldHash hash) {
  NameMatch match;
  bool matched = false;
  {
    // Where no two names share a hash, as is all but certain, the hashes
    // alone match the names; the checks after prove that they did.
    // B's keys on a thread of their own, as A's are made here.
    std::vector<Key> keysB;
    bool oneNameB = false;
    std::exception_ptr failureB;
    std::vector<Key> keysA;
    bool oneNameA = false;
    RunBeside(
        threads,
        [&] {
          try {
            keysB = KeysByHash(b, hash);
            oneNameB = RunsHoldOneName(keysB, b);
          } catch (...) {
            failureB = std::current_exception();
          }
        },
        [&] {
          keysA = KeysByHash(a, hash);
          oneNameA = RunsHoldOneName(keysA, a);
        });
    if (failureB) std::rethrow_exception(failureB);
    if (oneNameA && oneNameB) {
      match = Merge(keysA, a, keysB, b, CompareHashes);
      matched = PartnersAgree(match, a, b);
    }
  }
  if (!matched) match = Merge(KeysByName(a, hash), a, KeysByName(b, hash), b, CompareNames);
  std::sort(match.onlyInA.begin(), match.onlyInA.end(), ByPosition);
  std::sort(match.onlyInB.begin(), match.onlyInB.end(), ByPosition);
  int64_t lastB = -1;
  for (const Partner& partner : match.partnerOfA) {
    if (partner.positionB == kNoPartner) continue;
    if (int64_t{partner.positionB} < lastB) {
      match.orderDiffers = true;
      break;
    }
    lastB = partner.positionB;
  }
  return match;
}

}  // namespace motion::mod
