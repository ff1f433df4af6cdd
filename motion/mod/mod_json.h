// mod.json, read and written. Reading takes outside input into what the mod
// says of itself and the list of motions it names. The
// parse goes event by event straight into that list: no tree of the JSON is
// built, nesting is refused past kMaxModJsonDepth before the parser goes any
// deeper, and nothing of the JSON is kept but what the mod needs.
#pragma once

#include <string>
#include <vector>

#include "motion/mod/mod.h"

namespace motion::mod {

// A mod nests four deep (the object, "motions", an entry, its "base");
// anything near this is no mod.
inline constexpr int kMaxModJsonDepth = 64;

// Parses `text`, the content of mod.json, whose path (as messages show it)
// is `jsonPath`, and checks every field and file name as it comes, and that
// no motion is named twice. Raises ModError at the first fault, naming the
// entry and the field. Each text of ModInfo is at most 4 KiB of UTF-8. The
// Mod returned has its info and motions, and no files yet.
Mod ParseModJson(const std::string& text, const std::string& jsonPath);

// The text of mod.json for `info` and `motions`: keys in the order a person
// reads them, the format version first; a base's "file" only where the
// motion keeps one. Raises ModError for a text of `info` longer than
// kMaxModInfoLength or not valid UTF-8.
std::string FormatModJson(const ModInfo& info, const std::vector<ModMotion>& motions);

// Text from a mod or a database as an error line shows it: escaped as
// `list` prints names, and cut short, so that no control byte reaches a
// terminal and no field floods it.
std::string ShownText(const std::string& text);

}  // namespace motion::mod
