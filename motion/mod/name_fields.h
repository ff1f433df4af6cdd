// The name fields of an open database as raw bytes. A large database has
// millions of names and a mod wants a few: comparing each field's bytes with
// the wanted names in the database's own form (EncodeName) costs a fraction
// of decoding every name to UTF-8.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "motion/file/input_file.h"
#include "motion/format/layout.h"

namespace motion::mod {

// Hands `visit(i, bytes)` each of the `count` name fields in file order,
// `bytes` being the field's NameFieldBytes: two fields decode to the same
// name exactly when these agree. Reads the fields in large blocks.
template <typename Visit>
void ForEachNameField(InputFile& database, uint32_t count, Visit visit) {
  constexpr uint32_t kFieldsPerBlock = 1u << 14;
  std::vector<unsigned char> block(static_cast<size_t>(std::min(count, kFieldsPerBlock) * kNameFieldSize));
  for (uint32_t first = 0; first < count; first += kFieldsPerBlock) {
    const uint32_t fields = std::min(count - first, kFieldsPerBlock);
    database.ReadExactAt(block.data(), size_t{fields} * kNameFieldSize, NameFieldOffset(first));
    for (uint32_t k = 0; k < fields; ++k) {
      char kept[kNameFieldSize];
      visit(first + k, NameFieldBytes(block.data() + size_t{k} * kNameFieldSize, kept));
    }
  }
}

}  // namespace motion::mod
