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

char32_t Cp1252CodePoint(unsigned char b) { return b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : char32_t{b}; }

// What DecodeUtf8 gives for bytes that are not UTF-8 of a character a field
// can hold.
constexpr char32_t kNotUtf8 = 0xFFFFFFFF;

// The character of `text` that starts at `at`, which is moved past it.
// Every character a field can hold lies below U+10000: one to three bytes,
// in their shortest form.
char32_t DecodeUtf8(const std::string& text, size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 0;
  if (length == 0 || at + length > text.size()) return kNotUtf8;
  char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1Fu : lead & 0x0Fu;
  for (size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return kNotUtf8;
    c = c << 6 | (next & 0x3Fu);
  }
  // An overlong form decodes to the same character but is not UTF-8.
  if ((length == 2 && c < 0x80) || (length == 3 && c < 0x800)) return kNotUtf8;
  at += length;
  return c;
}

// The byte of the code page that stands for `c`, or -1 for a character it
// has none for; 0 for U+0000, which ends a field.
int Cp1252Byte(char32_t c) {
  // U+0080..U+009F stand for 0x81, 0x8D, 0x8F, 0x90 and 0x9D only, found
  // among the high controls like the rest of 0x80..0x9F.
  if (c <= 0xFF && (c < 0x80 || c >= 0xA0)) return static_cast<int>(c);
  for (int k = 0; k < 32; ++k)
    if (kHighControls[k] == c) return 0x80 + k;
  return -1;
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
    const char32_t c = DecodeUtf8(name, i);
    const int byte = c == kNotUtf8 ? -1 : Cp1252Byte(c);
    if (byte <= 0 || bytes.size() == kNameFieldSize) return false;
    bytes += static_cast<char>(byte);
  }
  return true;
}

}  // namespace motion
