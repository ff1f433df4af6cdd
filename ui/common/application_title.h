// The title that the program's message and error boxes carry.
#pragma once

#include <string>
#include <string_view>

namespace ui {

// The program file's name without its folder, cut at its first '.', with its
// first character as it is and every later one in lower case:
// "C:\Tools\Varkinet.exe" gives "Varkinet", "/usr/bin/varkinet" "varkinet".
// UTF-8 in and out. Both '/' and '\' end a folder, so that one rule serves
// Windows paths and POSIX ones. Lower case covers ASCII and Latin-1 letters;
// other letters stay as they are.
std::string ApplicationTitle(std::string_view programPath);

}  // namespace ui
