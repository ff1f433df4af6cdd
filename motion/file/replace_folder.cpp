// Replacing a folder by another beside it: one policy over the platforms'
// primitives (an exchange of two names where there is one, a rename to a
// free name everywhere), so that moving aside, moving in and moving back
// are written, and checked, once.
#include "motion/file/file_system.h"
#include "motion/file/fresh_name.h"
#include "motion/file/temporary_name.h"

namespace motion {

std::string FolderPrefixOf(const std::string& path) {
  const size_t separator = path.find_last_of("/\\");
  return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

std::string LastNameOf(const std::string& path) {
  const size_t separator = path.find_last_of("/\\");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::error_code FileSystem::ReplaceFolder(const std::string& path, const std::string& replacement,
                                          std::string* oldPath) {
  oldPath->clear();
  const std::error_code exchanged = ExchangeNames(replacement, path);
  if (!exchanged) {
    *oldPath = replacement;
    return {};
  }
  if (exchanged != std::errc::operation_not_supported) return exchanged;
  // Two renames: the old folder aside under a fresh name that says what it
  // holds, then the replacement into its place.
  std::string aside;
  if (const std::error_code e =
          TryUnderFreshName([&] { return FolderPrefixOf(path) + HiddenOldFolderName(LastNameOf(path)); },
                            [&](const std::string& name, std::error_code* error) {
                              *error = RenameToFreeName(path, name);
                              if (*error == std::errc::file_exists) return FreshNameTry::kTaken;
                              return *error ? FreshNameTry::kFailed : FreshNameTry::kDone;
                            },
                            &aside))
    return e;
  if (const std::error_code e = RenameToFreeName(replacement, path)) {
    // Left where it is, the old folder keeps the name the next run moves back.
    if (RenameToFreeName(aside, path)) *oldPath = aside;
    return e;
  }
  *oldPath = aside;
  return {};
}

}  // namespace motion
