// The lock by which a live run marks its temporary as its own on POSIX: an
// exclusive flock, held from creation until the file is closed. The kernel
// drops it when the process dies, however it dies.
#pragma once

#include <string>

namespace motion {

// Takes the lock on a temporary just created. False only when another
// process holds it already: a sweep that found the named file before it
// was locked, and that is about to remove it. A file system without locks
// gives true, as nothing is ever swept there.
[[nodiscard]] bool LockTemporary(int fd);

// Whether `path` still names the file open as `fd`.
[[nodiscard]] bool StillNamed(int fd, const std::string& path);

}  // namespace motion
