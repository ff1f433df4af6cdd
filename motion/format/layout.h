// The motion database layout: field offsets and widths, the record-length
// rule and the decoding of name fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace motion {

inline constexpr int64_t kLeadingSizeWordOffset = 0;
inline constexpr int64_t kHeaderBlockSize = 292;
inline constexpr int64_t kNamesOffset = 308;
inline constexpr int64_t kNameFieldSize = 17;
inline constexpr int64_t kIndexEntrySize = 24;
inline constexpr int64_t kSizeWordSize = 4;

// Offsets inside a motion record.
inline constexpr int64_t kRecordSelectorsOffset = 36;
inline constexpr int kSelectorCount = 15;
inline constexpr int64_t kRecordFixedPartSize = 96;
inline constexpr int64_t kShortRecordSize = 112;
inline constexpr int64_t kLongTailFixedSize = 28;  // seven words: K, opaque, J, four opaque
inline constexpr int64_t kLongRecordBaseSize = 124;
inline constexpr int64_t kKeyEntrySize = 12;
inline constexpr int64_t kPairEntrySize = 8;

// Offset of the name field of the motion at list position `position`.
inline int64_t NameFieldOffset(int64_t position) { return kNamesOffset + kNameFieldSize * position; }
// Offset of the index entry count M for a database with `nameCount` names.
inline int64_t IndexCountOffset(uint32_t nameCount) { return NameFieldOffset(nameCount); }
// Offset of the motion section word: everything before it is the front part.
inline int64_t MotionSectionOffset(uint32_t nameCount, uint32_t indexCount) {
  return IndexCountOffset(nameCount) + 4 + kIndexEntrySize * indexCount;
}
// Offset of the first record: just past the motion section word at `motionSection`.
inline int64_t FirstRecordOffset(int64_t motionSection) { return motionSection + kSizeWordSize; }

// Length of a long-form record. K - 1 wraps as an unsigned 32-bit count, so
// K = 0 gives a length no file of this format can hold.
inline int64_t LongRecordLength(uint32_t keyCount, uint32_t pairCount) {
  uint32_t keyEntries = keyCount - 1u;
  return kLongRecordBaseSize + kKeyEntrySize * int64_t{keyEntries} + kPairEntrySize * int64_t{pairCount};
}

inline uint32_t LoadWord(const unsigned char* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}
inline void StoreWord(unsigned char* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

// The one rule for what a name field holds: its kNameFieldSize bytes at
// `field` with every zero dropped, wherever it stands. Two fields name the
// same motion exactly when these agree. Written into `kept`, which the view
// points into: this runs for every name of a database, with no allocation.
inline std::string_view NameFieldBytes(const unsigned char* field, char (&kept)[kNameFieldSize]) {
  size_t length = 0;
  for (int64_t i = 0; i < kNameFieldSize; ++i) {
    kept[length] = static_cast<char>(field[i]);
    length += field[i] != 0;
  }
  return std::string_view(kept, length);
}

// A name field's bytes as NameFieldBytes keeps them, each read as one
// Windows-1252 character; returned as UTF-8.
std::string DecodeName(const unsigned char (&field)[kNameFieldSize]);

// The inverse of DecodeName: the Windows-1252 bytes of a UTF-8 name, which
// are the bytes of any field that decodes to it with its zeros dropped.
// False, with `bytes` unspecified, when no field decodes to `name`: not
// UTF-8, a character outside the code page, U+0000, or over 17 bytes.
// Matching these bytes spares decoding every name of a large database.
[[nodiscard]] bool EncodeName(const std::string& name, std::string& bytes);

}  // namespace motion
