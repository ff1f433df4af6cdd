// How a motion name, or any other text from a database or a mod, is written
// to a terminal: every motion is one line, and no control byte reaches it.
#pragma once

#include <string>

namespace motion {

// `name` is UTF-8. A backslash becomes "\\"; bytes below 0x20, 0x7F and the
// C1 controls U+0080..U+009F (UTF-8 C2 80..C2 9F) become "\xNN", NN being the
// byte or code point, so the undefined Windows-1252 byte 0x81 prints "\x81".
std::string EscapeName(const std::string& name);

// The same, replacing the content of `escaped`: a listing reuses one buffer
// for millions of names instead of allocating a string for each.
void EscapeNameInto(std::string& escaped, const std::string& name);

}  // namespace motion
