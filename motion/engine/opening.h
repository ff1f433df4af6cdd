// Opening a database: it reads the front part (header, names, index table),
// delivers the motion names and starts the output beside the database. It
// only reads: nothing is written until a splice has a plan.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "motion/format/database_cursor.h"
#include "motion/engine/file_set.h"

namespace motion {

// Receives each motion name, UTF-8, in file order. An empty sink receives
// nothing, and the names are then neither read nor decoded.
using NameSink = std::function<void(const std::string& name)>;

enum class OutputMode {
  kCreate,  // create the output's temporary: the database can then be spliced
  kNone,    // only read: for listing and inspecting
};

// Where a splice of `database` writes unless told otherwise: its path
// followed by "_new". Every front names the output by this one rule.
[[nodiscard]] std::string DefaultOutputPath(const std::string& database);

// Closes whatever an earlier opening left, then opens `path`. The output is
// `outputPath`, or DefaultOutputPath(path) when that is "".
// The whole front part is checked to lie inside the file before the first
// name goes out. On failure no database is open and nothing is left on disk.
void OpenDatabase(FileSet& files, const std::string& path, const NameSink& deliverName,
                  OutputMode mode = OutputMode::kCreate, const std::string& outputPath = "");

// The steps of the opening, each starting where the one before ended.
void ReadHeader(DatabaseCursor& cursor);
// Returns N.
[[nodiscard]] uint32_t ReadMotionNames(DatabaseCursor& cursor, const NameSink& deliverName);
// Returns M.
[[nodiscard]] uint32_t ReadMotionIndex(DatabaseCursor& cursor);

}  // namespace motion
