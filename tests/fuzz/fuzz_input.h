// How a fuzzer's bytes become a database, a selection and a replacement:
//   byte 0       the selected record s (0 to 255)
//   bytes 1, 2   the replacement's length L, little-endian (cut to what is there)
//   next L       the replacement
//   the rest     the database
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace fuzzing {

struct FuzzInput {
  int32_t selected = 0;
  std::string replacement;
  std::string database;
};

inline std::optional<FuzzInput> SplitInput(const uint8_t* data, size_t size) {
  if (size < 3) return std::nullopt;
  FuzzInput input;
  input.selected = data[0];
  size_t length = data[1] | size_t{data[2]} << 8;
  if (length > size - 3) length = size - 3;
  input.replacement.assign(reinterpret_cast<const char*>(data + 3), length);
  input.database.assign(reinterpret_cast<const char*>(data + 3 + length), size - 3 - length);
  return input;
}

inline std::string JoinInput(const FuzzInput& input) {
  std::string bytes;
  bytes += static_cast<char>(input.selected);
  bytes += static_cast<char>(input.replacement.size() & 0xFF);
  bytes += static_cast<char>(input.replacement.size() >> 8 & 0xFF);
  return bytes + input.replacement + input.database;
}

}  // namespace fuzzing
