#include "motion/engine/writer.h"

#include "motion/format/layout.h"

namespace motion {
namespace {

void AddToWordAt(OutputFile& output, int64_t offset, int64_t delta) {
  unsigned char word[4];
  output.ReadExactAt(word, sizeof word, offset);
  StoreWord(word, LoadWord(word) + static_cast<uint32_t>(delta));
  output.WriteExactAt(word, sizeof word, offset);
}

}  // namespace

void CopyFront(OutputFile& output, InputFile& database, const SplicePlan& plan, int64_t from) {
  output.CopyFrom(database, from, from, plan.frontEnd() - from);
}

void SpliceMotions(OutputFile& output, InputFile& database, std::vector<InputFile>& replacements,
                   const SplicePlan& plan) {
  int64_t at = plan.frontEnd();  // where the output goes on
  for (size_t i = 0; i < plan.pieces.size(); ++i) {
    const SplicePiece& piece = plan.pieces[i];
    output.CopyFrom(replacements.at(piece.choice), 0, at, piece.replacementLength);
    at += piece.replacementLength;
    if (i + 1 < plan.pieces.size()) {
      const int64_t between = plan.pieces[i + 1].recordOffset - piece.recordEnd();
      output.CopyFrom(database, piece.recordEnd(), at, between);
      at += between;
    }
  }
  CopyRemainder(output, database, plan, at);
}

void CopyRemainder(OutputFile& output, InputFile& database, const SplicePlan& plan, int64_t at) {
  const int64_t from = plan.pieces.back().recordEnd();
  output.CopyFrom(database, from, at, plan.databaseLength - from);
}

void FixSizeWords(OutputFile& output, const SplicePlan& plan) {
  AddToWordAt(output, kLeadingSizeWordOffset, plan.delta());
  AddToWordAt(output, plan.newLength - kSizeWordSize, plan.delta());
}

}  // namespace motion
