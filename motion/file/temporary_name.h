// The name both file layers give an unfinished output while it has one.
#pragma once

#include <string>

namespace motion {

// A fresh hidden file name, ".varkinet-XXXXXXXXXX.tmp", that says the file
// is a temporary of ours, for the folder of the output.
std::string HiddenTemporaryName();

// Whether `name` (a bare file name) is one HiddenTemporaryName could have
// made: only such names are ever removed as a dead run's leftovers.
[[nodiscard]] bool IsHiddenTemporaryName(const std::string& name);

// A wildcard, "*" standing for any run of characters, that every such name
// matches (and other names too): for a listing to pass over the rest.
std::string HiddenTemporaryWildcard();

// The hidden folders beside a folder `base` that is replaced whole (a mod
// folder), named for what they hold and whose they are: the new one while
// it is written, ".base.varkinet-new-XXXXXXXXXX", and the old one once it
// is moved aside, ".base.varkinet-old-XXXXXXXXXX".
std::string HiddenNewFolderName(const std::string& base);
std::string HiddenOldFolderName(const std::string& base);
// Whether `name` is one HiddenOldFolderName could have made; the base in
// `*base` when it is not null. A moved-aside folder holds what may be the
// only copy of an old mod: no plain sweep takes it (see stale_temporaries.h).
[[nodiscard]] bool IsMovedAsideName(const std::string& name, std::string* base);

// The name earlier versions gave every such folder, ".varkinet-XXXXXXXXXX.dir",
// still made where no base is known.
std::string HiddenFolderName();
// Whether `name` is any of these hidden folder names, old or new.
[[nodiscard]] bool IsHiddenFolderName(const std::string& name);
// Whether a sweep of dead runs' leftovers may empty the folder `name`: a
// hidden folder name that is not a moved-aside one.
[[nodiscard]] bool IsSweptFolderName(const std::string& name);
// A wildcard every hidden folder name matches (and other names too).
std::string HiddenFolderWildcard();

// Whether `name` is one a mod writer gives its files: mod.json, or a
// record file "NNNNNN-Name.bin" (".base.bin" too), six digits or more.
// Only such files, and hidden temporaries, are swept out of a hidden folder.
[[nodiscard]] bool IsModFileName(const std::string& name);

}  // namespace motion
