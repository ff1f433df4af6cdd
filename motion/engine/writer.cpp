#include "motion/engine/writer.h"

#include "motion/format/layout.h"

namespace motion {
namespace {

// Reads the byte the output holds at `at` from where the writer copied it:
// the front and each stretch between replacements from the database, each
// replacement from its file.
unsigned char PlannedByteAt(InputFile& database, std::vector<InputFile>& replacements, const SplicePlan& plan,
                            int64_t at) {
  InputFile* source = &database;
  int64_t offset = at;  // the front lies at the same offsets
  int64_t start = plan.frontEnd();
  for (size_t i = 0; i < plan.pieces.size() && at >= start; ++i) {
    const SplicePiece& piece = plan.pieces[i];
    if (at < start + piece.replacementLength) {
      source = &replacements.at(piece.choice);
      offset = at - start;
      break;
    }
    start += piece.replacementLength;
    source = &database;
    offset = piece.recordEnd() + (at - start);
    const int64_t stretchEnd = i + 1 < plan.pieces.size() ? plan.pieces[i + 1].recordOffset : plan.databaseLength;
    start += stretchEnd - piece.recordEnd();
  }
  unsigned char byte = 0;
  source->ReadExactAt(&byte, 1, offset);
  return byte;
}

void AddToWordAt(OutputFile& output, InputFile& database, std::vector<InputFile>& replacements,
                 const SplicePlan& plan, int64_t offset) {
  unsigned char word[4];
  for (int i = 0; i < 4; ++i) word[i] = PlannedByteAt(database, replacements, plan, offset + i);
  StoreWord(word, LoadWord(word) + static_cast<uint32_t>(plan.delta()));
  output.WriteExactAt(word, sizeof word, offset);
}

}  // namespace

void WriteReplacements(OutputFile& output, InputFile& database, std::vector<InputFile>& replacements,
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
  // The rest of the database, after the last chosen record.
  const int64_t from = plan.pieces.back().recordEnd();
  output.CopyFrom(database, from, at, plan.databaseLength - from);
}

void FixSizeWords(OutputFile& output, InputFile& database, std::vector<InputFile>& replacements,
                  const SplicePlan& plan) {
  AddToWordAt(output, database, replacements, plan, kLeadingSizeWordOffset);
  AddToWordAt(output, database, replacements, plan, plan.newLength - kSizeWordSize);
}

}  // namespace motion
