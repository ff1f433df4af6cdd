// A file's POSIX access control list, moved as the raw
// system.posix_acl_access attribute, so that the programs need nothing
// beyond the C library for it.
#pragma once

#include <system_error>

namespace motion {

// Gives the file open as `target` the access rules of the one open as
// `model`, never more open than those (see TemporaryFile::CopyAccessFrom).
// A list that cannot be read or set leaves `target` with a mode cut down to
// what the rules grant without naming anyone; where even that is unknown,
// to its owner alone.
[[nodiscard]] std::error_code CopyAccessList(int model, int target);

}  // namespace motion
