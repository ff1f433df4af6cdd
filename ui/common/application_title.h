// The title that the program's message and error boxes carry.
#pragma once

#include <string>
#include <string_view>

namespace ui {

// The program file's name without its folder, cut at its first '.', with its
// first character as it is and every later one in lower case:
// "C:\Tools\VARKINET.EXE" gives "Varkinet", "/usr/bin/varkinet" "varkinet".
// UTF-8 in and out. Both '/' and '\' end a folder, so that one rule serves
// Windows paths and POSIX ones. Lower case covers ASCII and Latin-1 letters;
// other letters stay as they are.
//
// Where the file system ignores case, a name has no case of its own to keep:
// it is read as the upper-case names of the file systems this rule was made
// for, so "varkinet.exe" gives "Varkinet" however it is stored or typed.
enum class FileNameCase { kKept, kIgnored };
std::string ApplicationTitle(std::string_view programPath, FileNameCase nameCase = FileNameCase::kKept);

}  // namespace ui
