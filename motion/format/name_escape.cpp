#include "motion/format/name_escape.h"

#include <cstdint>

namespace motion {
namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

void AppendHex(std::string& out, unsigned char byte) {
  const char hex[] = {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 0xF]};
  out.append(hex, sizeof hex);
}

void AppendCodePoint(std::string& out, uint32_t point) {
  const char hex[] = {'\\',
                      'u',
                      kDigits[point >> 12 & 0xF],
                      kDigits[point >> 8 & 0xF],
                      kDigits[point >> 4 & 0xF],
                      kDigits[point & 0xF]};
  out.append(hex, sizeof hex);
}

// Characters that reorder or break the text around them on a terminal
// without showing themselves: a name holding one could pass for another,
// or move the rest of its line.
bool Hidden(uint32_t point) {
  return point == 0x061C || point == 0x200E || point == 0x200F || (point >= 0x2028 && point <= 0x202E) ||
         (point >= 0x2066 && point <= 0x2069);
}

bool Continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence at `text[i]`, a byte of 0x80
// or more, and its code point; 0 when it is none.
size_t Sequence(const std::string& text, size_t i, uint32_t& point) {
  const auto at = [&](size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0; };
  const unsigned char lead = at(0);
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
  } else {
    return 0;
  }
  if (at(1) < low || at(1) > high) return 0;
  point = lead & (0xFF >> (length + 1));
  for (size_t k = 1; k < length; ++k) {
    if (!Continuation(at(k))) return 0;
    point = point << 6 | (at(k) & 0x3F);
  }
  return length;
}

void Escape(std::string& out, const std::string& name, bool backslashes) {
  out.clear();
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c == '\\' && backslashes) {
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7F) {
      AppendHex(out, c);
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      uint32_t point = 0;
      const size_t length = Sequence(name, i, point);
      if (length == 0) {
        // Not UTF-8. A lone byte of 0x80..0x9F is a C1 control to a
        // terminal that reads 8-bit controls (0x9B starts a sequence).
        if (c <= 0x9F)
          AppendHex(out, c);
        else
          out += static_cast<char>(c);
        continue;
      }
      if (point <= 0x9F) {
        // A C1 control (U+0080..U+009F), which is how the name bytes that
        // Windows-1252 leaves undefined arrive; its code point is that byte.
        AppendHex(out, static_cast<unsigned char>(point));
      } else if (Hidden(point)) {
        AppendCodePoint(out, point);
      } else {
        out.append(name, i, length);
      }
      i += length - 1;
    }
  }
}

}  // namespace

void EscapeNameInto(std::string& out, const std::string& name) { Escape(out, name, true); }

std::string EscapeName(const std::string& name) {
  std::string out;
  Escape(out, name, true);
  return out;
}

std::string EscapeLine(const std::string& text) {
  std::string out;
  Escape(out, text, false);
  return out;
}

}  // namespace motion
