#include "motion/engine/plan.h"

#include <algorithm>
#include <string>

#include "motion/engine/choice_rules.h"
#include "motion/error.h"
#include "motion/format/database_cursor.h"
#include "motion/format/layout.h"

namespace motion {
namespace {

// Refuses choices that break a rule of choice_rules.h.
void RequireValidChoices(const FrontPart& front, std::span<const int64_t> selected) {
  const std::optional<ChoiceRefusal> refusal = CheckChoices(selected, front.nameCount);
  if (refusal) throw ChoiceError(*refusal, ChoiceRefusalText(*refusal, "the database", front.nameCount));
}

// Walks records 0 to `last`, handing each to `visit`, and before it, about
// once a megabyte, its offset to `passed`.
template <typename Passed, typename Visit>
void WalkThrough(InputFile& database, const FrontPart& front, int64_t last, Passed passed, Visit visit) {
  constexpr int64_t kProgressStep = int64_t{1} << 20;
  DatabaseCursor cursor = CursorAtFirstRecord(database, front.motionSection);
  int64_t nextProgress = cursor.position() + kProgressStep;
  for (int64_t k = 0; k <= last; ++k) {
    const RecordLayout record = WalkRecord(cursor);
    if (record.offset >= nextProgress) {
      passed(record.offset);
      nextProgress = record.offset + kProgressStep;
    }
    visit(k, record);
  }
}

}  // namespace

RecordLayout LocateRecord(InputFile& database, const FrontPart& front, int64_t selected) {
  RequireValidChoices(front, std::span<const int64_t>(&selected, 1));
  RecordLayout found;
  WalkThrough(database, front, selected, [](int64_t) {}, [&](int64_t k, const RecordLayout& record) {
    if (k == selected) found = record;
  });
  return found;
}

SplicePlan PlanSplice(InputFile& database, const FrontPart& front, const std::vector<RecordChoice>& choices,
                      const PlanProgress& progress) {
  std::vector<int64_t> selected;
  selected.reserve(choices.size());
  for (const RecordChoice& choice : choices) selected.push_back(choice.selected);
  RequireValidChoices(front, selected);
  // The choices in file order.
  std::vector<size_t> order(choices.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return choices[a].selected < choices[b].selected; });

  SplicePlan plan;
  plan.databaseLength = database.length();
  size_t next = 0;
  const auto passed = [&](int64_t position) {
    plan.map.Pass(position);
    if (progress) progress(plan.map);
  };
  WalkThrough(database, front, choices[order.back()].selected, passed, [&](int64_t k, const RecordLayout& record) {
    if (k != choices[order[next]].selected) return;
    const RecordChoice& choice = choices[order[next]];
    const SplicePiece piece{record.offset, record.length, choice.replacementLength, order[next]};
    plan.map.Add(piece);
    plan.pieces.push_back(piece);
    ++next;
  });
  plan.map.Close(plan.databaseLength);
  // The output's length is where the map ends: one account of where each byte goes.
  plan.newLength = plan.map.outputEnd();
  if (plan.newLength > kMaxFileLength) throw IoError(kFileTooLarge);
  return plan;
}

}  // namespace motion
