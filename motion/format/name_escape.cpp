#include "motion/format/name_escape.h"

namespace motion {
namespace {

void AppendHex(std::string& out, unsigned char byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const char hex[] = {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 0xF]};
  out.append(hex, sizeof hex);
}

}  // namespace

void EscapeNameInto(std::string& out, const std::string& name) {
  out.clear();
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    const auto next = i + 1 < name.size() ? static_cast<unsigned char>(name[i + 1]) : 0;
    if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7F) {
      AppendHex(out, c);
    } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
      // A C1 control (U+0080..U+009F), which is how the name bytes that
      // Windows-1252 leaves undefined arrive; its code point is that byte.
      AppendHex(out, next);
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
}

std::string EscapeName(const std::string& name) {
  std::string out;
  EscapeNameInto(out, name);
  return out;
}

}  // namespace motion
