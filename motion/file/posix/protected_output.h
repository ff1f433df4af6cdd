// Files at an output's path that the output must not replace.
#pragma once

#include <string>
#include <system_error>

namespace motion {

// Access denied when `path` names a plain file whose owner may not write it
// (mode & 0200 clear), or that a user other than the effective one owns,
// root included: the first asks not to be replaced, and replacing the
// second would either hand its owner the database's bytes or take the name
// from them. A link there is judged as itself, and so replaced; a path with
// nothing there, or one that cannot be looked at, is left to the create or
// the rename to report.
[[nodiscard]] std::error_code RefuseProtectedOutput(const std::string& path);

}  // namespace motion
