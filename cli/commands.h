// The commands of varkinet-cli. Each returns the process exit status.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "motion/file/file_system.h"
#include "motion/mod/mod_folder.h"

namespace cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
// What diff returns, as cmp and diff(1) do: kExitOk when the databases
// agree, kExitDifferent when they differ, kExitTrouble when a file cannot
// be read or the command line is wrong.
inline constexpr int kExitDifferent = 1;
inline constexpr int kExitTrouble = 2;

struct MotionChoice {
  std::optional<int64_t> position;
  std::optional<std::string> name;  // as `list` prints it
};

// One motion to replace and the file whose whole content takes its place.
struct Replacement {
  MotionChoice motion;
  std::string file;
};

enum class OutputFormat { kText, kJson };

// Each runs over `system`, every file it opens, reads or writes: the
// program passes the real one, a test whatever it injects.
int ListCommand(const std::string& database, std::ostream& out, std::ostream& err, OutputFormat format,
                motion::FileSystem& system);
int InspectCommand(const std::string& database, std::ostream& out, std::ostream& err, OutputFormat format,
                   motion::FileSystem& system);
// Writes `output` (DATABASE_new when not given) with every chosen motion
// replaced, in one pass. Unless `writePartialRecords` (replace --force),
// writes nothing when a replacement is not one whole record by its own
// layout, which would throw every later walk of the output off.
int ReplaceCommand(const std::string& database, const std::vector<Replacement>& replacements,
                   const std::optional<std::string>& output, std::ostream& err, motion::FileSystem& system,
                   bool writePartialRecords = false);
// Writes the bytes of one motion record, as walked, to `output`.
int ExtractCommand(const std::string& database, const MotionChoice& choice, const std::string& output,
                   std::ostream& err, motion::FileSystem& system);

// Compares two databases motion by motion, printing what differs; with
// `modFolder`, writes the changed records there as a mod. kExitOk when they
// agree or the mod is written, kExitDifferent when they differ, kExitTrouble
// when anything fails, a refused mod folder included. `modOptions` says what
// goes into the mod besides the records (its baseDatabase is `a`).
int DiffCommand(const std::string& a, const std::string& b, const std::optional<std::string>& modFolder,
                std::ostream& out, std::ostream& err, OutputFormat format, motion::FileSystem& system,
                const motion::mod::WriteModOptions& modOptions = {});
// What `apply` is asked to do besides its database and mods.
struct ApplySettings {
  std::optional<std::string> output;  // DATABASE_new when not given
  // apply --force: replace a motion that is neither the mod's base nor its
  // new record.
  bool replaceConflicts = false;
  bool laterWins = false;
  bool skipMissing = false;
  bool dryRun = false;
  bool reverse = false;
  OutputFormat format = OutputFormat::kText;
};
// What apply returns with --skip-missing when it left a motion out.
inline constexpr int kExitSkipped = 3;
// Applies the mods in `modFolders`, in that order (with `reverse`, undoes
// them last first), to `database`, writing `settings.output` (DATABASE_new
// when not given), after checking each motion's base. kExitOk when applied
// (or applied already), kExitFailure when refused or anything fails,
// kExitSkipped when --skip-missing left a motion out, kExitUsage for
// `reverse` with `laterWins`; a dry run returns what the apply would.
int ApplyCommand(const std::string& database, const std::vector<std::string>& modFolders, const ApplySettings& settings,
                 std::ostream& out, std::ostream& err, motion::FileSystem& system);

}  // namespace cli
