// UTF-8, as the library and its fronts keep text, to and from the UTF-16 of
// the Windows API.
#pragma once

#include <string>

namespace motion {

// Fails (returns false) on malformed UTF-8, which no Windows name can hold.
[[nodiscard]] bool Utf8ToWide(const std::string& text, std::wstring* wide);
// For text known to be well-formed, as the program's own texts are; malformed
// UTF-8 gives an empty string.
std::wstring Utf8ToWide(const std::string& text);
// Unpaired surrogates become U+FFFD.
std::string WideToUtf8(const std::wstring& wide);

}  // namespace motion
