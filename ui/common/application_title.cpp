#include "ui/common/application_title.h"

namespace ui {

namespace {

bool IsContinuationByte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Lower-cases the ASCII letters and the two-byte Latin-1 capitals (U+00C0 to
// U+00DE but the multiplication sign U+00D7) of UTF-8 text in place.
void LowerCase(std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 'A' && byte <= 'Z') {
      text[i] = static_cast<char>(byte + ('a' - 'A'));
    } else if (byte == 0xC3 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9E && next != 0x97) text[i + 1] = static_cast<char>(next + 0x20);
      ++i;
    }
  }
}

}  // namespace

std::string ApplicationTitle(std::string_view programPath) {
  const size_t folderEnd = programPath.find_last_of("/\\");
  std::string_view name = folderEnd == std::string_view::npos ? programPath : programPath.substr(folderEnd + 1);
  name = name.substr(0, name.find('.'));
  if (name.empty()) return {};
  size_t firstEnd = 1;  // the first character, however many bytes it takes
  while (firstEnd < name.size() && IsContinuationByte(static_cast<unsigned char>(name[firstEnd]))) ++firstEnd;
  std::string first(name.substr(0, firstEnd));
  std::string rest(name.substr(firstEnd));
  LowerCase(rest);
  return first + rest;
}

}  // namespace ui
