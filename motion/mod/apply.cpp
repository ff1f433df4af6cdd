#include "motion/mod/apply.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <map>
#include <string_view>

#include "motion/error.h"
#include "motion/engine/opening.h"
#include "motion/engine/plan.h"
#include "motion/engine/splice.h"
#include "motion/format/layout.h"
#include "motion/mod/name_fields.h"

namespace motion::mod {

ApplyReport ApplyMod(FileSet& files, const std::string& database, const std::string& modFolder,
                     const std::string& outputPath, bool force) {
  // The mod is checked whole before the database is even opened.
  Mod mod = ReadMod(files.system(), modFolder, ModDirection::kForward);

  // Only the names the mod wants are kept, each up to the occurrence it
  // needs: memory does not grow with the database. They are looked for in
  // the database's own bytes; a name no field can hold is simply not found.
  struct Wanted {
    int64_t needed = 0;              // occurrences needed
    std::vector<int64_t> positions;  // found so far
  };
  std::map<std::string, Wanted, std::less<>> wanted;  // by the name's bytes in the database
  std::vector<std::string> fieldBytes(mod.motions.size());
  std::vector<bool> encodable(mod.motions.size());
  for (size_t i = 0; i < mod.motions.size(); ++i) {
    const ModMotion& motion = mod.motions[i];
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
  OpenDatabase(files, database, nullptr, OutputMode::kCreate, outputPath);
  try {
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
  } catch (...) {
    files.RethrowClosing();
  }

  ApplyReport report;
  std::vector<ModTarget> targets;
  try {
    for (size_t i = 0; i < mod.motions.size(); ++i) {
      const ModMotion& motion = mod.motions[i];
      ModTarget target{motion, -1, 0};
      if (encodable[i]) {
        const std::vector<int64_t>& positions = wanted.find(fieldBytes[i])->second.positions;
        if (motion.occurrence < static_cast<int64_t>(positions.size()))
          target.position = positions[static_cast<size_t>(motion.occurrence)];
      }
      if (target.position < 0) report.missing.push_back(target);
      else targets.push_back(target);
    }
  } catch (...) {
    files.RethrowClosing();
  }
  if (!report.missing.empty()) {
    report.outcome = ApplyOutcome::kMissing;
    files.Close();
    return report;
  }

  // Every motion of the mod goes to the splice, whose one walk finds the
  // records; they are checked from its plan, before the output is complete,
  // and a refusal leaves no output. A record already applied is given its
  // own bytes again, so that a database that holds the whole mod already
  // is written unchanged to an output named for it. The splice reads the
  // very files the mod's check read, a file that several motions name
  // through one handle.
  std::vector<int64_t> selected;
  std::vector<InputFile> replacements;
  std::vector<size_t> firstUse(mod.files.size(), SIZE_MAX);
  for (size_t i = 0; i < targets.size(); ++i) {
    selected.push_back(targets[i].position);
    const size_t file = mod.fileOf[i];
    if (firstUse[file] == SIZE_MAX) {
      firstUse[file] = i;
      replacements.push_back(std::move(mod.files[file]));
    } else {
      InputFile shared;
      shared.Share(replacements[firstUse[file]]);
      replacements.push_back(std::move(shared));
    }
  }
  const bool outputNamed = !outputPath.empty();
  struct Refused {
    ApplyOutcome outcome;
  };
  try {
    Splice(files, selected, std::move(replacements), [&](const SplicePlan& plan) {
      for (const SplicePiece& piece : plan.pieces) {
        ModTarget& target = targets[piece.choice];
        target.recordLength = piece.recordLength;
        const ModMotion& m = target.motion;
        const Hash128 hash = HashRange(files.database(), piece.recordOffset, piece.recordLength);
        if (piece.recordLength == m.baseLength && hash == m.baseHash) report.replaced.push_back(target);
        else if (piece.recordLength == m.length && hash == m.hash) report.alreadyApplied.push_back(target);
        else report.conflicts.push_back(target);
      }
      if (!report.conflicts.empty() && !force) throw Refused{ApplyOutcome::kConflict};
      if (report.replaced.empty() && report.conflicts.empty() && !outputNamed)
        throw Refused{ApplyOutcome::kAlreadyApplied};
    });
  } catch (const Refused& refused) {
    report.outcome = refused.outcome;
    files.Close();
    return report;
  }
  report.outcome =
      report.replaced.empty() && report.conflicts.empty() ? ApplyOutcome::kAlreadyApplied : ApplyOutcome::kApplied;
  report.outputWritten = true;
  return report;
}

}  // namespace motion::mod
