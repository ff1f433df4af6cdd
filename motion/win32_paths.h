// How the Windows file layer reads a path: where its folder ends, whether it
// names a device, and how long it is in the units Windows limits paths by.
#pragma once

#include <string>

namespace motion {

// What comes before the file name in `path`, separator included, so that a
// name appended to it lands in the same folder: "C:\dir\", "\\server\share\",
// "C:" for the current folder of drive C, "" for the current folder.
// Backslashes and slashes are both separators.
std::string FolderPrefix(const std::string& path);

// The device `path` names as Windows reads it, upper-case ("NUL", "COM1",
// "CONOUT$"), or "" for a path that names a file. CON, PRN, AUX, NUL, COM1-9
// and LPT1-9 are devices in any folder, in any case, with any extension
// ("sub\nul.txt" is NUL); CONIN$ and CONOUT$ only as the whole path.
std::string DeviceNameOf(const std::string& path);

}  // namespace motion
