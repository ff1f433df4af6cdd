// A second, deliberately plain reading of the database layout over a whole
// byte string, to judge the library's results against.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace fuzzing {

struct ReferenceRecord {
  int64_t offset;
  int64_t length;
};

class ReferenceLayout {
 public:
  explicit ReferenceLayout(const std::string& bytes) : bytes_(bytes) {}

  // N, when the opening can read it and every name field behind it, and M
  // and every index entry behind that.
  std::optional<uint32_t> OpenedNameCount() const {
    auto n = Word(304);
    if (!n) return std::nullopt;
    auto m = Word(308 + 17 * int64_t{*n});
    if (!m) return std::nullopt;
    if (312 + 17 * int64_t{*n} + 24 * int64_t{*m} > Size()) return std::nullopt;
    return n;
  }

  // Where record 0 starts, when the file holds the motion section word.
  std::optional<int64_t> RecordsStart() const {
    if (!OpenedNameCount()) return std::nullopt;
    int64_t n = *Word(304);
    int64_t position = 312 + 17 * n + 24 * int64_t{*Word(308 + 17 * n)} + 4;
    if (position > Size()) return std::nullopt;
    return position;
  }

  // Record `k` as the walk finds it, when the file holds it and all before it.
  std::optional<ReferenceRecord> Record(int64_t k) const {
    auto start = RecordsStart();
    if (!start) return std::nullopt;
    int64_t position = *start;
    for (int64_t i = 0;; ++i) {
      auto length = RecordLength(position);
      if (!length) return std::nullopt;
      if (i == k) return ReferenceRecord{position, *length};
      position += *length;
    }
  }

 private:
  int64_t Size() const { return static_cast<int64_t>(bytes_.size()); }

  std::optional<uint32_t> Word(int64_t offset) const {
    if (offset + 4 > Size()) return std::nullopt;
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= uint32_t{static_cast<unsigned char>(bytes_[size_t(offset + i)])} << (8 * i);
    return value;
  }

  std::optional<int64_t> RecordLength(int64_t start) const {
    if (start + 96 > Size()) return std::nullopt;
    bool shortForm = false;
    for (int i = 0; i < 15; ++i) shortForm = shortForm || *Word(start + 36 + 4 * i) != 0;
    int64_t length = 112;
    if (!shortForm) {
      auto k = Word(start + 96);
      auto j = Word(start + 104);
      if (!k || !j || start + 124 > Size()) return std::nullopt;
      length = 124 + 12 * int64_t{static_cast<uint32_t>(*k - 1u)} + 8 * int64_t{*j};
    }
    if (start + length > Size()) return std::nullopt;
    return length;
  }

  const std::string& bytes_;
};

}  // namespace fuzzing
