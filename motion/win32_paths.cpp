#include "motion/win32_paths.h"

#include "motion/file_system.h"
#include "motion/utf8_sequence.h"

namespace motion {

std::string FolderPrefix(const std::string& path) {
  const size_t separator = path.find_last_of("\\/");
  if (separator != std::string::npos) return path.substr(0, separator + 1);
  const char drive = static_cast<char>(path.empty() ? 0 : path[0] | 0x20);
  if (path.size() >= 2 && path[1] == ':' && drive >= 'a' && drive <= 'z') return path.substr(0, 2);
  return {};
}

namespace {

std::string UpperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace

std::string DeviceNameOf(const std::string& path) {
  const std::string whole = UpperAscii(path);
  if (whole == "CONIN$" || whole == "CONOUT$") return whole;
  // The last component, cut at its first dot or colon, trailing spaces off.
  std::string name = whole.substr(FolderPrefix(whole).size());
  name = name.substr(0, name.find_first_of(".:"));
  name.erase(name.find_last_not_of(' ') + 1);
  if (name == "CON" || name == "PRN" || name == "AUX" || name == "NUL") return name;
  if (name.size() == 4 && (name.starts_with("COM") || name.starts_with("LPT")) && name[3] >= '1' && name[3] <= '9')
    return name;
  return {};
}

// Windows limits paths in UTF-16 code units: a character beyond U+FFFF (four
// UTF-8 bytes) takes two.
size_t PathLength(const std::string& path) {
  size_t units = 0;
  for (size_t i = 0; i < path.size();) {
    const size_t length = Utf8SequenceAt(path, i);
    units += length == 4 ? 2 : 1;
    i += length;
  }
  return units;
}

}  // namespace motion
