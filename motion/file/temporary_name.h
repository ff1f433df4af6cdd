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

// The same for a folder written whole before it takes the place of another
// (a mod folder): ".varkinet-XXXXXXXXXX.dir".
std::string HiddenFolderName();
[[nodiscard]] bool IsHiddenFolderName(const std::string& name);
std::string HiddenFolderWildcard();

}  // namespace motion
