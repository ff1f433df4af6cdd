#include "motion/format/layout.h"

namespace motion {
namespace {

// Unicode code points of 0x80..0x9F; the rest of the code page is Latin-1.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Writes the UTF-8 form of `c` (below U+10000) at `out`; returns its length.
size_t EncodeUtf8(char* out, char32_t c) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | (c >> 12));
  out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (c & 0x3F));
  return 3;
}

char32_t Cp1252CodePoint(unsigned char b) {
  return b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : char32_t{b};
}

}  // namespace

std::string DecodeName(const unsigned char (&field)[kNameFieldSize]) {
  // Decoded on the stack and copied once: this runs for every name of a
  // database, millions of times in a large one.
  char kept[kNameFieldSize];
  char utf8[3 * kNameFieldSize];
  size_t length = 0;
  for (char b : NameFieldBytes(field, kept))
    length += EncodeUtf8(utf8 + length, Cp1252CodePoint(static_cast<unsigned char>(b)));
  return std::string(utf8, length);
}

bool EncodeName(const std::string& name, std::string& bytes) {
  bytes.clear();
  for (size_t i = 0; i < name.size();) {
    const auto lead = static_cast<unsigned char>(name[i]);
    // Every character a field can hold lies below U+10000: one to three bytes.
    const size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 0;
    if (length == 0 || i + length > name.size()) return false;
    char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1Fu : lead & 0x0Fu;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(name[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      c = c << 6 | (next & 0x3Fu);
    }
    // An overlong form decodes to the same character but is not UTF-8.
    if ((length == 2 && c < 0x80) || (length == 3 && c < 0x800)) return false;
    i += length;
    int byte = -1;
    if (c >= 0x80 && c < 0xA0) byte = -1;  // these code points come from 0x81, 0x8D, ... only, found below
    else if (c > 0 && c <= 0xFF) byte = static_cast<int>(c);
    for (int k = 0; k < 32 && byte < 0; ++k)
      if (kHighControls[k] == c) byte = 0x80 + k;
    if (byte <= 0 || bytes.size() == kNameFieldSize) return false;
    bytes += static_cast<char>(byte);
  }
  return true;
}

}  // namespace motion
