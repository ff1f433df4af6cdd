// What applying mods found and did, motion by motion, for a person or a
// script to read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "motion/file/file_system.h"
#include "motion/mod/mod_folder.h"

namespace motion::mod {

enum class ApplyOutcome {
  kApplied,         // the output is written (in a dry run: would be)
  kAlreadyApplied,  // every motion already holds its new record: only an output named is written, unchanged
  kRefused,         // a motion is missing (without skipMissing) or in conflict: nothing is written
};

// What happens to one motion of one mod.
enum class MotionOutcome {
  kReplaced,    // the record there was its base: the database's own, or an earlier mod's new record
  kForced,      // the database's record was neither its base nor its new record, replaced with `force`
  kSkipped,     // the record there is its new record already
  kOverridden,  // its record gave way to a later mod's, made from another base (laterWins)
  kConflict,    // refused: the record there is neither its base nor its new record
  kMissing,     // no motion of the database has its name and occurrence
};

struct RecordIdentity {
  int64_t length = 0;
  Hash128 hash{};
  bool operator==(const RecordIdentity&) const = default;
};

// A motion of the database that holds a missing motion's base record: a
// renamed or reordered motion of another game version, most likely.
struct BaseHolder {
  int64_t position = 0;
  std::string name;  // UTF-8, as `list --json` gives it
};
// Base holders named for one missing motion at most: a database of a million
// copies of one record needs no million names.
inline constexpr size_t kMaxBaseHolders = 3;

struct MotionReport {
  size_t mod = 0;   // which of the mods, in the order given
  size_t file = 0;  // which of that mod's files holds its new record
  ModMotion motion;
  int64_t position = -1;  // in the database; -1 when missing
  RecordIdentity found;   // the database's own record, before any mod; only when not missing
  MotionOutcome outcome = MotionOutcome::kMissing;
  // kConflict: the earlier mod whose new record stands there; nothing when
  // it is the database's own record.
  std::optional<size_t> conflictsWith;
  std::optional<size_t> overriddenBy;  // kOverridden: the later mod
  // kMissing, or kConflict with the database: up to kMaxBaseHolders, in file order
  std::vector<BaseHolder> baseHolders;
};

struct AppliedMod {
  std::string folder;
  ModInfo info;
};

// The positions an apply found for its motions by name, for a call that is
// made again from its start after each read it could not serve (the
// page's): its later attempts take them from here instead of searching
// every name of the database again. It serves only the very database file
// it was filled over, unchanged, and the very names and occurrences asked
// for; anything else searches again and takes its place. Whoever owns it
// drops it once the call returns.
class FoundPositions {
 public:
  void Clear() { *this = {}; }
  [[nodiscard]] bool empty() const { return positions_.empty(); }

 private:
  friend struct FoundPositionsAccess;
  const void* system_ = nullptr;
  FileInfo database_;
  uint32_t nameCount_ = 0;
  std::vector<std::pair<std::string, int64_t>> wanted_;  // each motion's name and occurrence, in order
  std::vector<int64_t> positions_;                       // each motion's position, -1 when missing
};

struct ApplyOptions {
  std::string outputPath;  // DATABASE_new when ""
  ModDirection direction = ModDirection::kForward;
  bool replaceConflicts = false;  // --force: replace a record that is neither the base nor the new one
  bool laterWins = false;         // let a later mod's record stand over an earlier one's it was not made from
  bool skipMissing = false;       // apply what is there, leaving out the motions that are missing
  bool dryRun = false;            // judge everything, write nothing, not even a temporary
  // The whole database's length and hash, when a scan of the very file has
  // taken them already: a dry run reports them without reading it again.
  std::optional<DatabaseSummary> scannedDatabase;
  // Kept between the attempts of one call made again (see FoundPositions);
  // none for a call made once, as the command line's.
  FoundPositions* foundPositions = nullptr;
};

struct ApplyReport {
  ApplyOutcome outcome = ApplyOutcome::kApplied;
  std::vector<AppliedMod> mods;
  // Every motion of every mod, mod by mod in the order given, each mod's in
  // its own order.
  std::vector<MotionReport> motions;
  // The whole database as it is: in a dry run, when a mod says which
  // database it was made from.
  std::optional<DatabaseSummary> database;
  bool outputWritten = false;

  size_t Count(MotionOutcome outcome) const;
};

}  // namespace motion::mod
