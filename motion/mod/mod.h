// The model of a mod: what it says of itself and the motions it replaces,
// each with the base it was made from and the record put in. Where a mod is
// kept is apart: mod_json.h reads and writes its mod.json, mod_folder.h its
// folder's files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "motion/error.h"
#include "motion/file/input_file.h"
#include "motion/mod/record_hash.h"

namespace motion::mod {

inline constexpr const char* kModJsonName = "mod.json";
inline constexpr int kModFormatVersion = 1;
inline constexpr const char* kModHashName = "xxh3-128";

// A mod folder or its JSON that cannot be used, with the one-line reason.
class ModError : public Error {
 public:
  explicit ModError(const std::string& reason) : Error(kModUnusable, reason) {}
};

// The longest text of ModInfo a mod may hold, in bytes of UTF-8.
inline constexpr size_t kMaxModInfoLength = 4096;

// What a mod says of itself, for people; every field may be absent ("" or
// nothing), and none changes how the mod applies. Outside text: whoever
// shows it escapes it (ShownText).
struct ModInfo {
  std::string title;
  std::string author;
  std::string modVersion;
  std::string description;
  std::optional<DatabaseSummary> gameDatabase;  // the whole database A the mod was made from
};

// Which way a mod is read: kForward replaces each base record with the new
// one; kReverse reads the mod turned around, the new records as the bases
// and the stored base records as the new ones, so that applying it undoes
// the mod.
enum class ModDirection { kForward, kReverse };

struct ModMotion {
  std::string name;        // UTF-8, as `list --json` gives it
  int64_t occurrence = 0;  // 0 for the first motion of its name
  int64_t position = 0;    // where it was in the database the mod was made from; for people only
  int64_t baseLength = 0;  // the record the mod was made from
  Hash128 baseHash{};
  std::string baseFile;  // the base record stored in the folder; "" when the mod keeps none
  std::string file;      // the new record: a file name inside the folder
  int64_t length = 0;
  Hash128 hash{};
};

struct Mod {
  ModInfo info;
  std::vector<ModMotion> motions;
  // The distinct files the motions name, each opened once in the folder
  // and checked and hashed through that handle: the record of motions[i]
  // is files[fileOf[i]]. A splice reads these very files.
  std::vector<InputFile> files;
  std::vector<size_t> fileOf;
};

}  // namespace motion::mod
