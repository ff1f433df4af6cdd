// How the Windows file layer reads a path: where its folder ends, whether it
// names a device, and how long it is in the units Windows limits paths by.
#pragma once

#include <string>
#include <system_error>

namespace motion {

// What comes before the file name in `path`, separator included, so that a
// name appended to it lands in the same folder: "C:\dir\", "\\server\share\",
// "C:" for the current folder of drive C, "" for the current folder.
// Backslashes and slashes are both separators.
std::string FolderPrefix(const std::string& path);

// The long-path form of an absolute, normalised path (as GetFullPathNameW
// gives it), which Windows takes beyond 259 characters: "C:\dir\db" is
// "\\?\C:\dir\db", "\\server\share\db" is "\\?\UNC\server\share\db". A path
// already in the \\?\ or device (\\.\) form, or one that is not absolute,
// is returned as it is.
std::wstring LongPathForm(const std::wstring& fullPath);

// `path` made absolute and normalised by Windows' rules (the current folder,
// the current folder of its drive, "..", "/"), in the long-path form.
[[nodiscard]] std::error_code LongPathOf(const std::string& path, std::wstring* longPath);

// The device `path` names as Windows reads it, upper-case ("NUL", "COM1",
// "CONOUT$"), or "" for a path that names a file. CON, PRN, AUX, NUL, COM1-9
// and LPT1-9 are devices in any folder, in any case, with any extension
// ("sub\nul.txt" is NUL); CONIN$ and CONOUT$ only as the whole path.
std::string DeviceNameOf(const std::string& path);

}  // namespace motion
