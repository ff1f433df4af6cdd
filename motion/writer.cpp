/*
 * Assembles the output by offset arithmetic on the plan: bytes before the record keep their
 * offsets, those after it move by the change in length. FixSizeWords reads back what the copies
 * wrote, so it has to run last.
 */
#include "motion/writer.h"

#include "motion/format.h"

namespace motion {
namespace {

// The cast lets a negative delta wrap modulo 2^32: a word of 900 with a delta of -12 becomes 888.
void AddToWordAt(OutputFile& output, int64_t offset, int64_t delta) {
  unsigned char word[4];
  output.ReadExactAt(word, sizeof word, offset);
  StoreWord(word, LoadWord(word) + static_cast<uint32_t>(delta));
  output.WriteExactAt(word, sizeof word, offset);
}

}  // namespace

void CopyFront(OutputFile& output, InputFile& database, const SplicePlan& plan, int64_t from) {
  output.CopyFrom(database, from, from, plan.recordOffset - from);
}

void SpliceMotion(OutputFile& output, InputFile& replacement, const SplicePlan& plan) {
  output.CopyFrom(replacement, 0, plan.recordOffset, plan.replacementLength);
}

void CopyRemainder(OutputFile& output, InputFile& database, const SplicePlan& plan) {
  output.CopyFrom(database, plan.recordEnd(), plan.recordOffset + plan.replacementLength,
                  plan.databaseLength - plan.recordEnd());
}

void FixSizeWords(OutputFile& output, const SplicePlan& plan) {
  AddToWordAt(output, kLeadingSizeWordOffset, plan.delta());
  AddToWordAt(output, plan.newLength - kSizeWordSize, plan.delta());
}

}  // namespace motion
