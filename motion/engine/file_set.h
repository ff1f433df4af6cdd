// The file set: the database, the output being built beside it and the
// replacements, which opening a database, the splice and extract share, and
// what the opening found out about the database's front part. Its
// operations are all that may happen to them: an opening, a splice's
// replacements, a commit, closing, and the steps that put things back after
// a failure (a splice takes them through SpliceTransaction).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "motion/engine/failure.h"
#include "motion/engine/side_work.h"
#include "motion/error.h"
#include "motion/file/file_system.h"
#include "motion/file/input_file.h"
#include "motion/file/progress_meter.h"
#include "motion/file/output_file.h"
#include "motion/format/record_scan.h"

namespace motion {

// The front part of an opened database: header, names and index table.
struct FrontPart {
  uint32_t nameCount = 0;     // N
  uint32_t indexCount = 0;    // M
  int64_t motionSection = 0;  // offset of the motion section word, where the front part ends
};

class FileSet {
 public:
  explicit FileSet(FileSystem& fileSystem) : system_(&fileSystem) {}
  FileSet(const FileSet&) = delete;
  FileSet& operator=(const FileSet&) = delete;

  FileSystem& system() const { return *system_; }
  // Whether an opening has finished and nothing has closed it since.
  [[nodiscard]] bool IsDatabaseOpen() const { return front_.has_value(); }
  // What the opening found; only while the database is open.
  [[nodiscard]] const FrontPart& front() const { return *front_; }
  // Only ever read.
  InputFile& database() { return database_; }
  // Built under a temporary and committed whole.
  OutputFile& output() { return output_; }
  // Those a splice has open, in the order of its choices; only ever read.
  std::span<InputFile> replacements() { return replacements_; }

  // Whether the splice's writer and a diff may put work on helper threads
  // (see side_work.h). A front on a platform without threads says kNone.
  void UseHelperThreads(HelperThreads threads) { helperThreads_ = threads; }
  [[nodiscard]] HelperThreads helperThreads() const { return helperThreads_; }

  // Counts how far the database's reads go in `meter` from the next
  // opening on. The set keeps one slot for all its openings: a database
  // opened again to be walked again counts once.
  void CountProgressIn(ProgressMeter* meter) {
    meter_ = meter;
    meterSlot_ = -1;
  }

  // An index of the records of the database this set opens, made by a scan
  // of that very file, for every walk of its records to start near the
  // records it looks for; nullptr (the default) walks from the first. The
  // caller keeps it alive and makes sure it is this file's: a walk checks
  // only the length and the first record's offset.
  void UseRecordIndex(const RecordIndex* index) { recordIndex_ = index; }
  [[nodiscard]] const RecordIndex* recordIndex() const { return recordIndex_; }

  // The steps of an opening, in order, after Close; a failure of any is
  // followed by FailClosing. Opens `path` for reading.
  void OpenDatabaseFile(const std::string& path);
  // Creates the output's temporary for `path`, with the database's
  // permissions and access rules. RefuseOutputOverDatabase comes first.
  void StartOutput(const std::string& path);
  // The opening has read the front part: the database is open.
  void FinishOpening(const FrontPart& front) { front_ = front; }

  // Opens each of `paths` as a replacement, closing any open before. If
  // one cannot be opened, or the output writes through into one of them
  // (see RefuseStreamIntoReplacements), closes those it opened and raises,
  // leaving everything else as it was.
  void OpenReplacements(const std::vector<std::string>& paths);
  // Takes `files`, open already, as the replacements, closing any open
  // before: for a caller that checked them and must splice those very bytes.
  void AdoptReplacements(std::vector<InputFile> files);
  // Closes the replacements once everything is read from them, raising the
  // first failure once all are closed.
  void CloseReplacements();
  // Gives the complete output its name, refusing at the last moment a
  // database that changed since the opening.
  void CommitOutput();

  // Closes every file and removes the unfinished output, leaving no
  // database open and any earlier output untouched. Raises the first
  // failure once everything is closed, naming a temporary that could not be
  // removed.
  void Close();
  // The same for cleaning up after a failure: never raises. Returns the
  // path of a temporary that could not be removed, or "".
  [[nodiscard]] std::string Discard() noexcept;

  // Closes every replacement without raising; returns the first failure.
  [[nodiscard]] std::error_code CloseReplacementFiles() noexcept;
  // After a failure of a splice that may have written into the temporary:
  // puts a fresh empty temporary for the same output in its place, so that
  // the splice can be run again. A fresh one, not the old one cut back: a
  // commit that failed half way can leave a file that may never be given a
  // name again. When the old one cannot be removed, or no fresh one can be
  // had, closes everything instead. Returns a temporary that could not be
  // removed, or "".
  [[nodiscard]] std::string RestartOutput() noexcept;

  // Whether `failure` comes of the database changing underfoot: the change
  // itself, or a short read of a database that has changed since the
  // opening. What the opening read is then stale: only a fresh opening can
  // go on.
  [[nodiscard]] bool ShowsDatabaseChange(const Failure& failure) noexcept;
  // The path of the replacement that has changed since it was opened, when
  // `failure` is a short read that such a change explains; else null. Valid
  // while the replacements are open.
  [[nodiscard]] const std::string* ShowsReplacementChange(const Failure& failure) noexcept;
  // Closes everything and raises "database changed", naming the database
  // and a temporary that could not be removed.
  [[noreturn]] void FailDatabaseChanged();
  // Closes everything and raises `failure`, naming a temporary that could
  // not be removed.
  [[noreturn]] void FailClosing(const Failure& failure);

  // Refuses an output path that leads to the open database itself, by
  // whatever name or link, or standard output (or another inherited
  // descriptor) open on it: renaming over it would replace the database,
  // writing into it would change it in place.
  void RefuseOutputOverDatabase(const std::string& outputPath);
  // Refuses an output that writes through into one of the open
  // replacements (standard output appended to one, say): it would be
  // changed in place, with nothing to fall back on. One that is renamed over
  // a replacement is allowed, as it is read whole first.
  void RefuseStreamIntoReplacements();
  // Refuses to go on when the database's path no longer leads to the file
  // the opening read, or that file has changed since: what was read would
  // be a mix of two files. Checked just before an output is given its name.
  void RequireDatabaseUnchanged();
  // Whether the database's path now leads to another file, or to it changed
  // since the opening. A lookup that fails says no and puts its failure in
  // `*lookupFailure`.
  [[nodiscard]] bool DatabaseChanged(std::error_code* lookupFailure) noexcept;
  // Refuses to go on when a replacement changed while it was open: the
  // output could hold part of it before and part after. Checked once every
  // byte of the replacements is in the output, while they are still open.
  void RequireReplacementsUnchanged();

 private:
  // The replacement that changed since it was opened, or null.
  [[nodiscard]] const InputFile* ReplacementChanged(std::error_code* lookupFailure) noexcept;
  [[nodiscard]] std::error_code CloseAll(std::string* leftover) noexcept;

  FileSystem* system_;
  InputFile database_;
  OutputFile output_;
  std::vector<InputFile> replacements_;
  std::optional<FrontPart> front_;
  ProgressMeter* meter_ = nullptr;
  int meterSlot_ = -1;
  HelperThreads helperThreads_ = HelperThreads::kAllowed;
  const RecordIndex* recordIndex_ = nullptr;
};

// Paths longer than this many characters are refused before anything is
// opened or created.
inline constexpr size_t kMaxPathCharacters = 259;
void CheckPathLength(const std::string& path);

}  // namespace motion
