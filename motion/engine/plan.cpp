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
void RequireValidChoices(const FrontPart& front, std::span<const int64_t> positions) {
  const std::optional<ChoiceRefusal> refusal = CheckChoices(positions, front.nameCount);
  if (refusal) throw ChoiceError(*refusal, ChoiceRefusalText(*refusal, "the database", front.nameCount));
}

// The index, if it was made from this very file.
const RecordIndex* IndexFor(InputFile& database, const FrontPart& front, const RecordIndex* index) {
  if (index == nullptr || index->fileLength() != database.length() ||
      index->firstRecord() != FirstRecordOffset(front.motionSection))
    return nullptr;
  return index;
}

// Walks the records up to each of `targets` (ascending record numbers) in
// turn, handing each record walked to `visit`, and before it, about once a
// megabyte, its offset to `passed`. With an index, the walk jumps to the
// last checkpoint before the next target when that lies ahead, telling
// `passed` where it lands: no target lies behind it.
template <typename Passed, typename Visit>
void WalkTo(InputFile& database, const FrontPart& front, std::span<const int64_t> targets, const RecordIndex* index,
            Passed passed, Visit visit) {
  constexpr int64_t kProgressStep = int64_t{1} << 20;
  index = IndexFor(database, front, index);
  DatabaseCursor cursor = CursorAtFirstRecord(database, front.motionSection);
  int64_t nextProgress = cursor.position() + kProgressStep;
  int64_t k = 0;
  for (const int64_t target : targets) {
    if (index != nullptr) {
      const RecordCheckpoint* checkpoint = index->Before(target);
      if (checkpoint != nullptr && checkpoint->number > k) {
        k = checkpoint->number;
        cursor.MoveTo(checkpoint->offset);
        passed(checkpoint->offset);
        nextProgress = checkpoint->offset + kProgressStep;
      }
    }
    for (; k <= target; ++k) {
      const RecordLayout record = WalkRecord(cursor);
      if (record.offset >= nextProgress) {
        passed(record.offset);
        nextProgress = record.offset + kProgressStep;
      }
      visit(k, record);
    }
  }
}

}  // namespace

RecordLayout LocateRecord(InputFile& database, const FrontPart& front, int64_t position, const RecordIndex* index) {
  const std::span<const int64_t> targets(&position, 1);
  RequireValidChoices(front, targets);
  RecordLayout found;
  WalkTo(
      database, front, targets, index, [](int64_t) {},
      [&](int64_t k, const RecordLayout& record) {
        if (k == position) found = record;
      });
  return found;
}

SplicePlan PlanSplice(InputFile& database, const FrontPart& front, const std::vector<RecordChoice>& choices,
                      const PlanProgress& progress, const RecordIndex* index) {
  std::vector<int64_t> positions;
  positions.reserve(choices.size());
  for (const RecordChoice& choice : choices) positions.push_back(choice.position);
  RequireValidChoices(front, positions);
  // The choices in file order.
  std::vector<size_t> order(choices.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return choices[a].position < choices[b].position; });

  std::vector<int64_t> targets;
  targets.reserve(order.size());
  for (const size_t i : order) targets.push_back(choices[i].position);

  SplicePlan plan;
  plan.databaseLength = database.length();
  size_t next = 0;
  const auto passed = [&](int64_t position) {
    plan.map.Pass(position);
    if (progress) progress(plan.map);
  };
  WalkTo(database, front, targets, index, passed, [&](int64_t k, const RecordLayout& record) {
    if (k != choices[order[next]].position) return;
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
