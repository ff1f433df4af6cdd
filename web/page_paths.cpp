/*
 * Keeps the numbered folders cut from file paths, as sorted map keys.
 */
#include "web/page_paths.h"

#include <cctype>

namespace web {

void PageNames::Add(const std::string& path) {
  const size_t kind = path.find('/');
  if (kind == std::string::npos || kind == 0) return;
  size_t end = kind + 1;
  while (end < path.size() && std::isdigit(static_cast<unsigned char>(path[end]))) ++end;
  // "db/0/motions.dat" passes and gives "db/0"; "db/0" or "db/x/a" adds nothing.
  if (end == kind + 1 || end >= path.size() || path[end] != '/') return;
  names_.emplace(path.substr(0, end), "");
}

void PageNames::Forget(const std::string& folder) {
  const std::string prefix = folder + "/";
  // Sorted keys put the matches in one run.
  for (auto at = names_.lower_bound(prefix); at != names_.end() && at->first.starts_with(prefix);)
    at = names_.erase(at);
}

}  // namespace web
