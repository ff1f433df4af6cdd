/*
 * Takes numbered folder prefixes out of the paths within a message, one folder name at a time, so
 * "db/0/motions.dat" reads "motions.dat".
 */
#include "web/page_paths.h"

#include <cctype>
#include <string_view>

namespace web {
namespace {

bool IsWordCharacter(char c) {
  // The cast matters: isalnum is undefined for negative char values.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' || c == '/';
}

}  // namespace

std::string AsUserKnowsIt(std::string text) {
  for (std::string_view folder : kNumberedFolders) {
    size_t at = text.find(folder);
    while (at != std::string::npos) {
      size_t end = at + folder.size();
      while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
      // Only a whole "FOLDER/N/", not the tail of a user's own "my-mods/".
      const bool numbered = end > at + folder.size() && end < text.size() && text[end] == '/';
      if (numbered && (at == 0 || !IsWordCharacter(text[at - 1]))) {
        text.erase(at, end + 1 - at);
        // The erase moved the rest of the text down to `at`, so the search resumes there.
        at = text.find(folder, at);
      } else {
        at = text.find(folder, at + 1);
      }
    }
  }
  return text;
}

}  // namespace web
