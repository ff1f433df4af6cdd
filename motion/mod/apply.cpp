#include "motion/mod/apply.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string_view>

#include "motion/error.h"
#include "motion/engine/failure.h"
#include "motion/engine/opening.h"
#include "motion/engine/plan.h"
#include "motion/engine/splice.h"
#include "motion/format/layout.h"
#include "motion/mod/base_holders.h"
#include "motion/mod/judgement.h"
#include "motion/mod/name_fields.h"

namespace motion::mod {
namespace {

// Finds each motion of `report.motions` in the open database by the bytes
// of its name, setting its position; one that is not there stays missing.
// Only the names the mods want are kept, each up to the occurrence it
// needs: memory does not grow with the database. A name no field can hold
// is simply not found.
void FindPositions(FileSet& files, std::vector<MotionReport>& motions) {
  struct Wanted {
    int64_t needed = 0;              // occurrences needed
    std::vector<int64_t> positions;  // found so far
  };
  std::map<std::string, Wanted, std::less<>> wanted;  // by the name's bytes in the database
  std::vector<std::string> fieldBytes(motions.size());
  std::vector<bool> encodable(motions.size());
  for (size_t i = 0; i < motions.size(); ++i) {
    const ModMotion& motion = motions[i].motion;
    encodable[i] = EncodeName(motion.name, fieldBytes[i]);
    if (!encodable[i]) continue;
    int64_t& needed = wanted[fieldBytes[i]].needed;
    needed = std::max(needed, motion.occurrence + 1);
  }
  // Most names of a large database are of no interest: their length and
  // their first and last bytes rule them out before any lookup. Generated
  // or numbered names share a length and a first letter by the million.
  struct Filter {
    bool any = false;
    std::bitset<256> first, last;
  };
  std::array<Filter, kNameFieldSize + 1> filters;
  for (const auto& [bytes, entry] : wanted) {
    Filter& filter = filters[bytes.size()];
    filter.any = true;
    if (bytes.empty()) continue;
    filter.first.set(static_cast<unsigned char>(bytes.front()));
    filter.last.set(static_cast<unsigned char>(bytes.back()));
  }
  ForEachNameField(files.database(), files.front().nameCount, [&](uint32_t i, std::string_view bytes) {
    const Filter& filter = filters[bytes.size()];
    if (!filter.any) return;
    if (!bytes.empty() && (!filter.first[static_cast<unsigned char>(bytes.front())] ||
                           !filter.last[static_cast<unsigned char>(bytes.back())]))
      return;
    const auto found = wanted.find(bytes);
    if (found != wanted.end() && static_cast<int64_t>(found->second.positions.size()) < found->second.needed)
      found->second.positions.push_back(int64_t{i});
  });
  for (size_t i = 0; i < motions.size(); ++i) {
    if (!encodable[i]) continue;
    const std::vector<int64_t>& positions = wanted.find(fieldBytes[i])->second.positions;
    const int64_t occurrence = motions[i].motion.occurrence;
    if (occurrence < static_cast<int64_t>(positions.size()))
      motions[i].position = positions[static_cast<size_t>(occurrence)];
  }
}

}  // namespace

// Reads and fills a FoundPositions for the apply that owns it.
struct FoundPositionsAccess {
  // FindPositions, or the positions an earlier attempt of the same call
  // found over the same database for the same names.
  static void Find(FileSet& files, std::vector<MotionReport>& motions, FoundPositions* found) {
    if (found == nullptr) return FindPositions(files, motions);
    const FileInfo& database = files.database().info();
    std::vector<std::pair<std::string, int64_t>> wanted;
    wanted.reserve(motions.size());
    for (const MotionReport& motion : motions) wanted.emplace_back(motion.motion.name, motion.motion.occurrence);
    if (found->system_ == &files.system() && SameAndUnchanged(found->database_, database) &&
        found->nameCount_ == files.front().nameCount && found->wanted_ == wanted) {
      for (size_t i = 0; i < motions.size(); ++i) motions[i].position = found->positions_[i];
      return;
    }
    FindPositions(files, motions);
    found->Clear();
    found->system_ = &files.system();
    found->database_ = database;
    found->nameCount_ = files.front().nameCount;
    found->wanted_ = std::move(wanted);
    for (const MotionReport& motion : motions) found->positions_.push_back(motion.position);
  }
};

namespace {

// The motions the splice replaces, each once, in the order the mods first
// name them, and for each the motion report whose new record goes in: the
// last mod's to name it. Whatever the judgement, every record that stands
// at the end is that one.
struct SpliceChoices {
  std::vector<int64_t> positions;
  std::vector<size_t> writer;  // an index into the motion reports, for each of `positions`
};
SpliceChoices ChooseRecords(const std::vector<MotionReport>& motions) {
  SpliceChoices choices;
  std::map<int64_t, size_t> slot;  // by position
  for (size_t i = 0; i < motions.size(); ++i) {
    if (motions[i].position < 0) continue;
    const auto [at, added] = slot.try_emplace(motions[i].position, choices.positions.size());
    if (added) {
      choices.positions.push_back(motions[i].position);
      choices.writer.push_back(i);
    } else {
      choices.writer[at->second] = i;
    }
  }
  return choices;
}

// Gives each motion report the database's own record at its position, from
// the plan, hashing each chosen record once.
void NoteFoundRecords(InputFile& database, const SplicePlan& plan, const SpliceChoices& choices,
                      std::vector<MotionReport>& motions) {
  std::map<int64_t, RecordIdentity> found;
  for (const SplicePiece& piece : plan.pieces)
    found[choices.positions[piece.choice]] = {piece.recordLength,
                                              HashRange(database, piece.recordOffset, piece.recordLength)};
  for (MotionReport& motion : motions)
    if (motion.position >= 0) motion.found = found.at(motion.position);
}

// Refuses an output that is a file of one of the mods, by whatever name or
// link, or a stream open on one: the mod would be written over by the very
// apply that reads it. Its record files are judged by the handles the
// splice reads; mod.json and the stored base records, which this apply
// does not hold open, by what their names lead to now.
void RefuseOutputOverMods(FileSystem& system, const std::string& output, std::vector<Mod>& mods,
                          const ApplyReport& report) {
  FileInfo target;
  const std::error_code e = system.IdentifyOutput(output, &target);
  if (e == std::errc::no_such_file_or_directory) return;  // a new file: no mod's
  if (e) throw SystemError(e).NamingFile(output);
  auto refuseIfHeld = [&](const std::string& folder, const std::string& name) {
    FileInfo held;
    if (system.Identify(PathInFolder(folder, name), &held)) return;  // gone: nothing to write over
    if (SameFile(target, held)) throw IoError(kOutputIsModFile).NamingFile(output);
  };
  for (Mod& mod : mods)
    for (InputFile& file : mod.files)
      if (SameFile(target, file.info())) throw IoError(kOutputIsModFile).NamingFile(output);
  for (const AppliedMod& mod : report.mods) refuseIfHeld(mod.folder, "mod.json");
  for (const MotionReport& motion : report.motions)
    if (!motion.motion.baseFile.empty()) refuseIfHeld(report.mods[motion.mod].folder, motion.motion.baseFile);
}

// Reads every mod whole, each into `report.mods` too, and lists their
// motions in `report.motions` in the order they take effect. An undo takes
// the mods last first, so that a pack's own command line undoes it: the
// mod applied last is the first whose record stands.
std::vector<Mod> ReadMods(FileSystem& system, const std::vector<std::string>& modFolders, ModDirection direction,
                          ApplyReport& report) {
  std::vector<Mod> mods;
  for (const std::string& folder : modFolders) {
    mods.push_back(ReadMod(system, folder, direction));
    report.mods.push_back({folder, mods.back().info});
  }
  const bool reverse = direction == ModDirection::kReverse;
  for (size_t n = 0; n < mods.size(); ++n) {
    const size_t m = reverse ? mods.size() - 1 - n : n;
    for (size_t k = 0; k < mods[m].motions.size(); ++k) {
      MotionReport& motion = report.motions.emplace_back();
      motion.mod = m;
      motion.file = mods[m].fileOf[k];
      motion.motion = std::move(mods[m].motions[k]);
    }
  }
  return mods;
}

bool AnyMissing(const std::vector<MotionReport>& motions) {
  return std::any_of(motions.begin(), motions.end(), [](const MotionReport& motion) { return motion.position < 0; });
}

// With the database open: refuses an output it must not write (what a real
// run would be refused for, a dry run refuses too), finds each motion's
// position, and chooses the records the splice replaces. A dry run whose
// mods name a game database reports the database's length and hash.
SpliceChoices ChooseInDatabase(FileSet& files, const std::string& database, const ApplyOptions& options,
                               std::vector<Mod>& mods, ApplyReport& report) {
  const std::string output = options.outputPath.empty() ? DefaultOutputPath(database) : options.outputPath;
  if (options.dryRun) {
    CheckPathLength(output);
    files.RefuseOutputOverDatabase(output);
  }
  RefuseOutputOverMods(files.system(), output, mods, report);
  FoundPositionsAccess::Find(files, report.motions, options.foundPositions);
  if (AnyMissing(report.motions)) FindBaseHolders(files, report.motions);
  const bool anyGameDatabase = std::any_of(report.mods.begin(), report.mods.end(),
                                           [](const AppliedMod& mod) { return mod.info.gameDatabase.has_value(); });
  if (options.dryRun && anyGameDatabase) {
    const int64_t length = files.database().length();
    if (options.scannedDatabase && options.scannedDatabase->length == length)
      report.database = options.scannedDatabase;
    else
      report.database = DatabaseSummary{length, HashRange(files.database(), 0, length)};
  }
  return ChooseRecords(report.motions);
}

// The records a walk that only reads is planned with: each chosen position
// and the length of the record that would go there.
std::vector<RecordChoice> RecordsToWalk(const SpliceChoices& choices, const ApplyReport& report) {
  std::vector<RecordChoice> records;
  records.reserve(choices.positions.size());
  for (size_t i = 0; i < choices.positions.size(); ++i) {
    const MotionReport& writer = report.motions[choices.writer[i]];
    records.push_back({choices.positions[i], writer.motion.length});
  }
  return records;
}

// The splice's replacements, one for each chosen record: the very files the
// mods' checks read, a file that several motions of a mod name shared
// through one handle.
std::vector<InputFile> Replacements(const SpliceChoices& choices, const ApplyReport& report, std::vector<Mod>& mods) {
  std::vector<InputFile> replacements;
  replacements.reserve(choices.writer.size());
  std::map<std::pair<size_t, size_t>, size_t> firstUse;  // (mod, file) -> replacement
  for (const size_t writer : choices.writer) {
    const MotionReport& motion = report.motions[writer];
    const auto [at, added] = firstUse.try_emplace({motion.mod, motion.file}, replacements.size());
    if (added) {
      replacements.push_back(std::move(mods[motion.mod].files[motion.file]));
    } else {
      InputFile shared;
      shared.Share(replacements[at->second]);
      replacements.push_back(std::move(shared));
    }
  }
  return replacements;
}

}  // namespace

ApplyReport ApplyMods(FileSet& files, const std::string& database, const std::vector<std::string>& modFolders,
                      const ApplyOptions& options) {
  // Every mod is checked whole before the database is even opened.
  ApplyReport report;
  std::vector<Mod> mods = ReadMods(files.system(), modFolders, options.direction, report);

  // A dry run creates no temporary.
  OpenDatabase(files, database, nullptr, options.dryRun ? OutputMode::kNone : OutputMode::kCreate, options.outputPath);
  SpliceChoices choices;
  const std::optional<Failure> failure =
      Attempt([&] { choices = ChooseInDatabase(files, database, options, mods, report); });
  if (failure) files.FailClosing(*failure);
  const bool anyMissing = AnyMissing(report.motions);

  const bool outputNamed = !options.outputPath.empty();
  // Judges from the plan of the splice's one walk, before the output is
  // complete: a refusal leaves no output. The report says why.
  auto judge = [&](const SplicePlan& plan) -> std::optional<Refusal> {
    NoteFoundRecords(files.database(), plan, choices, report.motions);
    JudgeInOrder(report, options);
    if (report.outcome == ApplyOutcome::kRefused) {
      FindBaseHoldersOfConflicts(files, report.motions);
      return Refusal{kSpliceRefused, "the mods conflict with the database"};
    }
    if (report.outcome == ApplyOutcome::kAlreadyApplied && !outputNamed)
      return Refusal{kSpliceRefused, "the database holds the mods already"};
    return std::nullopt;
  };
  auto finish = [&] {
    files.Close();
    return report;
  };

  if (choices.positions.empty()) {  // every motion is missing
    JudgeInOrder(report, options);
    return finish();
  }
  // Only a splice that can go through writes anything: a dry run, or a
  // refusal already certain, is judged from a walk that only reads.
  if (options.dryRun || (anyMissing && !options.skipMissing)) {
    const std::optional<Failure> walkFailure = Attempt([&] {
      // The report holds the verdict.
      (void)judge(PlanSplice(files.database(), files.front(), RecordsToWalk(choices, report), nullptr,
                             files.recordIndex()));
    });
    if (walkFailure) files.FailClosing(*walkFailure);
    return finish();
  }

  // A record already applied is given its own bytes again, so that a
  // database that holds the mods already is written unchanged to an output
  // named for it.
  if (Splice(files, choices.positions, Replacements(choices, report, mods), judge)) return finish();
  report.outputWritten = true;
  return report;
}

}  // namespace motion::mod
