// Opening a database: open it, start the output beside it, and copy the
// front part (header, names, index table) while delivering the motion names.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "motion/file_set.h"

namespace motion {

// Receives each motion name, UTF-8, in file order.
using NameSink = std::function<void(const std::string& name)>;

enum class OutputMode {
  kCreate,  // start the output: the database can then be spliced
  kNone,    // only read: for listing and inspecting
};

// Closes whatever an earlier opening left, then opens `path`. On success the
// database stands at the motion section word and the output holds exactly the
// bytes before it. On failure no database is open and nothing is left on disk.
void OpenDatabase(FileSet& files, const std::string& path, const NameSink& deliverName,
                  OutputMode mode = OutputMode::kCreate);

void CopyHeader(FileSet& files);
// Returns N.
uint32_t CopyMotionNames(FileSet& files, const NameSink& deliverName);
// Returns M.
uint32_t CopyMotionIndex(FileSet& files);

}  // namespace motion
