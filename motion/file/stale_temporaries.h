// Hidden temporaries that a run killed before its commit left behind. Each
// live run holds its temporary in a way the platform lets another process
// see (a lock on POSIX, an open handle that shares no deletion on Windows),
// so a later run can tell a dead run's leftover from a live one's.
#pragma once

#include <string>

namespace motion {

// Removes from the folder the files whose names HiddenTemporaryName could
// have made and that no live run holds. `folderPrefix` is what, followed by
// a file name, names a file in that folder. Only regular files are removed,
// never a link, and on POSIX only those the effective user owns, root
// included. The hidden folders IsSweptFolderName takes for ours and that
// no live run holds go too, the same way: the regular files directly in
// them that a mod writer makes (IsModFileName, hidden temporaries), then
// the folder, which stays if anything else is left in it. A moved-aside
// old folder is never swept here: the mod writer moves it back or removes
// only the files its own mod.json names (see mod_folder.h). This is
// housekeeping: any failure leaves the file and is not reported.
void RemoveStaleTemporaries(const std::string& folderPrefix);

}  // namespace motion
