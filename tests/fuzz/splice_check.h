// The opening and splice of one fuzz case, judged against a separate reading
// of the bytes (reference_layout.h) and the splice rule (splice_rule.h): the
// output follows the rule exactly, or the library refuses or fails cleanly,
// leaving the database, an earlier output and the folder as they were.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "motion/error.h"
#include "motion/engine/choice_rules.h"
#include "motion/engine/opening.h"
#include "motion/engine/splice.h"
#include "tests/fuzz/fuzz_case.h"
#include "tests/fuzz/fuzz_workspace.h"
#include "tests/fuzz/reference_layout.h"
#include "tests/support/splice_rule.h"

namespace fuzzing {

inline void Require(bool condition) {
  if (!condition) std::abort();
}

enum class Outcome { kWritten, kShortRead, kOutOfRange, kInvalidChoice };

// What the library must do with these choices, by the rules for choosing:
// at least one; in list order, each below N and none twice; then the walk
// must reach every chosen record.
inline Outcome ExpectedOutcome(const ReferenceLayout& reference, uint32_t nameCount, const FuzzCase& c,
                               std::vector<testing_support::Swap>* swaps) {
  if (c.choices.empty()) return Outcome::kInvalidChoice;
  std::vector<int64_t> chosen;
  for (const Choice& choice : c.choices) chosen.push_back(choice.position);
  std::sort(chosen.begin(), chosen.end());
  for (size_t i = 0; i < chosen.size(); ++i) {
    if (chosen[i] >= int64_t{nameCount}) return Outcome::kOutOfRange;
    if (i > 0 && chosen[i] == chosen[i - 1]) return Outcome::kInvalidChoice;
  }
  for (const Choice& choice : c.choices) {
    auto record = reference.Record(choice.position);
    if (!record) return Outcome::kShortRead;
    swaps->push_back({record->offset, record->length, choice.replacement});
  }
  std::sort(swaps->begin(), swaps->end(), [](const auto& a, const auto& b) { return a.recordOffset < b.recordOffset; });
  return Outcome::kWritten;
}

inline void CheckSplice(Workspace& space, const FuzzCase& c) {
  static const std::string kEarlierOutput = "earlier output";
  space.Clear();
  const std::string database = c.Database();
  space.Write("db", database);
  space.Write("db_new", kEarlierOutput);
  std::vector<motion::MotionReplacement> replacements;
  for (size_t i = 0; i < c.choices.size(); ++i) {
    const std::string name = "r" + std::to_string(i);
    space.Write(name, c.choices[i].replacement);
    replacements.push_back({c.choices[i].position, space.Path(name)});
  }
  const size_t fileCount = space.FileCount();

  const ReferenceLayout reference(database);
  const auto nameCount = reference.OpenedNameCount();
  motion::FileSet files(space.system());
  uint32_t delivered = 0;
  bool written = false;
  try {
    motion::OpenDatabase(files, space.Path("db"), [&](const std::string&) { ++delivered; });
  } catch (const motion::IoError& e) {
    Require(!nameCount && e.code() == motion::kReadBeyondEnd && !files.IsDatabaseOpen());
  }
  if (nameCount) {
    Require(files.IsDatabaseOpen() && delivered == *nameCount && files.front().nameCount == *nameCount);
    std::vector<testing_support::Swap> swaps;
    const Outcome expected = ExpectedOutcome(reference, *nameCount, c, &swaps);
    Outcome outcome = Outcome::kWritten;
    try {
      motion::Splice(files, replacements);
    } catch (const motion::IoError& e) {
      Require(e.code() == motion::kReadBeyondEnd);
      outcome = Outcome::kShortRead;
    } catch (const motion::ChoiceError& e) {
      outcome = e.code() == motion::kMotionOutOfRange ? Outcome::kOutOfRange : Outcome::kInvalidChoice;
    }
    Require(outcome == expected);
    written = outcome == Outcome::kWritten;
    if (written) {
      Require(!files.IsDatabaseOpen());
      Require(space.Read("db_new") == testing_support::ExpectedSplices(database, swaps));
    } else {
      // Kept for a retry; dropping it must leave nothing behind either.
      Require(files.IsDatabaseOpen());
      files.Close();
    }
  }
  // Whatever failed, the earlier output is untouched.
  if (!written) Require(space.Read("db_new") == kEarlierOutput);
  Require(space.Read("db") == database);
  Require(space.FileCount() == fileCount);
}

}  // namespace fuzzing
