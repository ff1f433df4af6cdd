// How the Windows file layer reads a path: where its folder ends, and how
// long it is in the units Windows limits paths by.
#pragma once

#include <string>

namespace motion {

// What comes before the file name in `path`, separator included, so that a
// name appended to it lands in the same folder: "C:\dir\", "\\server\share\",
// "C:" for the current folder of drive C, "" for the current folder.
// Backslashes and slashes are both separators.
std::string FolderPrefix(const std::string& path);

}  // namespace motion
