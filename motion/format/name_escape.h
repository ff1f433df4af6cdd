// How a motion name, or any other text from a database or a mod, is written
// to a terminal: every motion is one line, and no control byte reaches it.
#pragma once

#include <string>

namespace motion {

// `name` is UTF-8. A backslash becomes "\\"; bytes below 0x20, 0x7F and the
// C1 controls U+0080..U+009F (UTF-8 C2 80..C2 9F) become "\xNN", NN being the
// byte or code point, so the undefined Windows-1252 byte 0x81 prints "\x81".
// The characters that reorder or break a line unseen (U+061C, U+200E,
// U+200F, U+2028..U+202E, U+2066..U+2069) become "\uNNNN". A byte of
// 0x80..0x9F that is not part of a UTF-8 character becomes "\xNN" too.
std::string EscapeName(const std::string& name);

// The same, replacing the content of `escaped`: a listing reuses one buffer
// for millions of names instead of allocating a string for each.
void EscapeNameInto(std::string& escaped, const std::string& name);

// A line of text that may hold escaped names already, such as an error's
// message with a path in it, escaped as a name but for the backslash, which
// stays one: an escape is not escaped twice, and a Windows path reads as
// typed.
std::string EscapeLine(const std::string& text);

}  // namespace motion
