// Output paths that stand for a descriptor the process already has open:
// such an output is written into that descriptor, never opened anew by its
// name and never renamed over.
#pragma once

#include <string>

namespace motion {

// The descriptor an output at `path` stands for, or -1 when it names a file
// of its own. kStandardStreamPath is 1; /dev/stdin, /dev/stdout and
// /dev/stderr are 0, 1 and 2; /dev/fd/N and /proc/P/fd/N (P being "self",
// "thread-self" or this process's id, also with /task/T) are N, and so is any
// path that resolves to one of them through links, in any of its folders.
// The path is resolved without opening anything, following at most 40
// links: one that cannot be resolved is -1, and opening it says why.
int DescriptorNamedBy(const std::string& path);

}  // namespace motion
