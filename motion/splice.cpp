#include "motion/splice.h"

#include <stdexcept>

#include "motion/error.h"
#include "motion/format.h"

namespace motion {
namespace {

// Puts the file set back as a successful opening left it. Falls back to
// closing everything when even that fails, or when the output already has its
// final name and must not be cut.
void RestoreOpenedState(FileSet& files) noexcept {
  files.MotionFile.Discard();
  if (!files.NewDatabaseFile.IsOpen() || !files.NewDatabaseFile.IsTemporary()) {
    DiscardFileSet(files);
    return;
  }
  try {
    // The front part is dropped too and copied again on the retry: a failure
    // inside FixSizeWords can leave its leading size word already moved.
    files.output.TruncateTo(0);
    files.output.AppendDatabaseBytes(files.frontLength);
    files.database.MoveTo(files.frontLength);
  } catch (...) {
    DiscardFileSet(files);
  }
}

void AddToWordAt(BinaryFile& file, int64_t offset, int64_t delta) {
  unsigned char word[4];
  file.ReadExactAt(word, 4, offset);
  StoreWord(word, LoadWord(word) + static_cast<uint32_t>(delta));
  file.WriteExactAt(word, 4, offset);
}

}  // namespace

RecordLayout WalkRecord(FileSet& files) {
  RecordLayout record;
  record.offset = files.database.position();
  unsigned char fixedPart[kRecordFixedPartSize];
  Transfer(files, kRecordFixedPartSize, fixedPart);
  bool anySelector = false;
  for (int i = 0; i < kSelectorCount; ++i) {
    anySelector = anySelector || LoadWord(fixedPart + kRecordSelectorsOffset + 4 * i) != 0;
  }
  if (anySelector) {
    Transfer(files, kShortRecordSize - kRecordFixedPartSize);
  } else {
    unsigned char tail[kLongTailFixedSize];
    Transfer(files, kLongTailFixedSize, tail);
    record.longForm = true;
    record.keyCount = LoadWord(tail);
    record.pairCount = LoadWord(tail + 8);
    Transfer(files, LongRecordLength(record.keyCount, record.pairCount) - kLongRecordBaseSize);
  }
  record.length = files.database.position() - record.offset;
  return record;
}

int64_t SpliceMotion(FileSet& files, int32_t selected) {
  Transfer(files, kSizeWordSize);  // the motion section word
  int64_t start = 0;
  for (int32_t k = 0; k <= selected; ++k) start = WalkRecord(files).offset;
  int64_t recordLength = files.database.position() - start;

  int64_t motionLength = files.MotionFile.Length();
  int64_t newLength = files.database.length() - recordLength + motionLength;
  if (newLength > kMaxFileLength) throw IoError(kFileTooLarge);

  files.output.CutTo(start);
  files.output.AppendFile(files.MotionFile, 0, motionLength);
  return start;
}

void CopyRemainder(FileSet& files) {
  int64_t from = files.database.position();
  int64_t count = files.database.length() - from;
  files.output.AppendFile(files.DatabaseFile, from, count);
  files.database.MoveTo(from + count);
}

void FixSizeWords(FileSet& files) {
  const int64_t length = files.output.length();
  const int64_t delta = length - files.database.length();
  AddToWordAt(files.NewDatabaseFile, kLeadingSizeWordOffset, delta);
  AddToWordAt(files.NewDatabaseFile, length - kSizeWordSize, delta);
}

void Splice(FileSet& files, int32_t selected, const std::string& motionPath) {
  if (selected < 0) throw std::invalid_argument("motion index must not be negative");
  if (!files.IsDatabaseOpen() || !files.NewDatabaseFile.IsOpen()) throw IoError(kFileNotOpen);
  CheckPathLength(motionPath);
  files.MotionFileName = motionPath;
  files.MotionFile.Attach(motionPath);
  files.MotionFile.OpenExisting();
  try {
    SpliceMotion(files, selected);
    CopyRemainder(files);
    files.output.Finish();
    FixSizeWords(files);
    files.NewDatabaseFile.Commit();
  } catch (...) {
    RestoreOpenedState(files);
    RethrowNotingLeftover(files);
  }
  CloseFileSet(files);
}

}  // namespace motion
