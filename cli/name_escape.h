// How the command line writes a motion name so that every motion is one line.
#pragma once

#include <string>

namespace cli {

// A backslash becomes "\\", bytes below 0x20 and 0x7F become "\xNN".
std::string EscapeName(const std::string& name);

}  // namespace cli
