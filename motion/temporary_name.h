// The name both file layers give an unfinished output while it has one.
#pragma once

#include <string>

namespace motion {

// A fresh hidden file name, ".varkinet-XXXXXXXXXX.tmp", that says the file
// is a temporary of ours, for the folder of the output.
std::string HiddenTemporaryName();

}  // namespace motion
