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

// Upper-cases an ASCII letter or a two-byte Latin-1 small letter (U+00E0 to
// U+00FE but the division sign U+00F7) in UTF-8.
std::string UpperCase(std::string character) {
  const auto first = static_cast<unsigned char>(character[0]);
  if (first >= 'a' && first <= 'z') {
    character[0] = static_cast<char>(first - ('a' - 'A'));
  } else if (first == 0xC3 && character.size() == 2) {
    const auto second = static_cast<unsigned char>(character[1]);
    if (second >= 0xA0 && second <= 0xBE && second != 0xB7) character[1] = static_cast<char>(second - 0x20);
  }
  return character;
}

}  // namespace

std::string ApplicationTitle(std::string_view programPath, FileNameCase nameCase) {
  const size_t folderEnd = programPath.find_last_of("/\\");
  std::string_view name = folderEnd == std::string_view::npos ? programPath : programPath.substr(folderEnd + 1);
  name = name.substr(0, name.find('.'));
  if (name.empty()) return {};
  size_t firstEnd = 1;  // the first character, however many bytes it takes
  while (firstEnd < name.size() && IsContinuationByte(static_cast<unsigned char>(name[firstEnd]))) ++firstEnd;
  std::string first(name.substr(0, firstEnd));
  if (nameCase == FileNameCase::kIgnored) first = UpperCase(first);
  std::string rest(name.substr(firstEnd));
  LowerCase(rest);
  return first + rest;
}

}  // namespace ui
