// A mod folder: mod.json, which names the motions a mod replaces, with the
// base each was made from, and one file per motion holding its new record.
// Any archiver can carry the folder.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "motion/engine/file_set.h"
#include "motion/error.h"
#include "motion/file/file_system.h"
#include "motion/file/input_file.h"
#include "motion/mod/diff.h"
#include "motion/mod/mod.h"
#include "motion/mod/record_hash.h"

namespace motion::mod {

// The name of the file holding a record: its position in the base and its
// name, kept to ASCII letters, digits, '-', '_' and '.', each other
// character one '_'. The position keeps the names apart, even on a file
// system blind to case, and keeps them off Windows' device names (CON, NUL).
// It is padded with zeros to `digits`, which one mod keeps the same for all
// its files (ModRecordDigits), so that its names sort as its positions do.
inline constexpr size_t kModRecordMinimumDigits = 6;
std::string ModRecordFileName(const std::string& name, int64_t position, size_t digits = kModRecordMinimumDigits);
// The same for the stored base record of that motion: ".base.bin" for ".bin".
std::string ModBaseFileName(const std::string& name, int64_t position, size_t digits = kModRecordMinimumDigits);
// The digits a mod of `diff` pads its positions to: as many as its largest
// needs, and at least kModRecordMinimumDigits, so that smaller mods keep
// the names they always had.
size_t ModRecordDigits(const DatabaseDiff& diff);

// `folder`/`file`, with one separator.
std::string PathInFolder(const std::string& folder, const std::string& file);

// Writes the changed records of `diff` into `folder`, copied from B, the
// database open in `b`, then mod.json last, so that a folder without it is
// no mod. `folder` is opened once, as itself, and judged through that
// handle. Unless it is an empty folder no rename can move (a mount point,
// "."), which is written into under hidden names renamed into place at the
// end, the new mod is written whole into a hidden folder beside it, which
// then takes its place in one step: a missing folder (its parent must
// exist), an empty one, a link (replaced as a name, its target untouched),
// or one holding a mod (a mod.json that parses as one and nothing but the
// files it names, and hidden temporaries of ours). A folder moved aside
// that is no longer the one judged, holding only what was judged, is put
// back and the write fails with kModFolderChanged; otherwise the old mod's
// own files and folder are removed after. A failure at any step leaves the
// old mod or the new one there, whole; what a killed run leaves beside the
// folder, the next run moves back or sweeps (see docs/mods.md). Any other
// folder is refused with a ModError, before anything is written.
struct WriteModOptions {
  ModInfo info;           // written into mod.json as given; gameDatabase is taken from the diff when it measured A
  bool withBase = false;  // store each base record too, so that the mod can be undone
  // A, read again for withBase: each record is checked against the diff's
  // hash before it is stored, and a database changed since is refused.
  std::string baseDatabase;
};
void WriteMod(FileSet& b, const DatabaseDiff& diff, const std::string& folder, const WriteModOptions& options);

// Reads `folder`/mod.json and checks it whole before anything else is done:
// a JSON object of a known format version (see mod_json.h), at least one
// motion, every field present and of its type, no motion named twice, and
// each file a plain name inside the folder, not a link, opened once however
// many motions name it (by name, or as one file under two names), whose
// length and hash agree with the JSON and which is one whole record by its
// own layout. Raises ModError, naming the file and the field, at the first
// fault; what names or fields it shows are escaped (ShownText).
// With kReverse, the mod is read turned around (see ModDirection): the
// stored base records are the files opened and checked, and a mod that
// keeps none raises ModError saying so.
Mod ReadMod(FileSystem& system, const std::string& folder, ModDirection direction);

}  // namespace motion::mod
