#include "motion/opening.h"

#include "motion/error.h"
#include "motion/format.h"

namespace motion {
namespace {

uint32_t TransferWord(FileSet& files) {
  unsigned char bytes[4];
  Transfer(files, 4, bytes);
  return LoadWord(bytes);
}

// A count whose fields cannot all lie inside the file fails at once, before
// anything is delivered, rather than after walking to the end of the file.
void RequireRoom(const FileSet& files, int64_t bytes) {
  if (bytes > files.database.length() - files.database.position()) throw IoError(kReadBeyondEnd);
}

}  // namespace

void CopyHeader(FileSet& files) {
  Transfer(files, kSizeWordSize);
  Transfer(files, kHeaderBlockSize);
}

uint32_t CopyMotionNames(FileSet& files, const NameSink& deliverName) {
  TransferWord(files);
  TransferWord(files);
  uint32_t nameCount = TransferWord(files);
  // Names go out only once the whole front part is known to fit in the file,
  // so a damaged database lists nothing. M follows the names: look it up ahead.
  const int64_t namesStart = files.database.position();
  RequireRoom(files, kNameFieldSize * int64_t{nameCount} + kSizeWordSize);
  files.database.Skip(kNameFieldSize * int64_t{nameCount});
  unsigned char indexCount[4];
  files.database.Read(indexCount, sizeof indexCount);
  RequireRoom(files, kIndexEntrySize * int64_t{LoadWord(indexCount)});
  files.database.MoveTo(namesStart);
  for (uint32_t i = 0; i < nameCount; ++i) {
    unsigned char field[kNameFieldSize];
    Transfer(files, kNameFieldSize, field);
    deliverName(DecodeName(field));
  }
  return nameCount;
}

uint32_t CopyMotionIndex(FileSet& files) {
  uint32_t indexCount = TransferWord(files);
  RequireRoom(files, kIndexEntrySize * int64_t{indexCount});
  Transfer(files, kIndexEntrySize * int64_t{indexCount});
  return indexCount;
}

void OpenDatabase(FileSet& files, const std::string& path, const NameSink& deliverName, OutputMode mode) {
  CloseFileSet(files);
  CheckPathLength(path);
  if (mode == OutputMode::kCreate) CheckPathLength(path + "_new");
  files.DatabaseFileName = path;
  files.NewDatabaseFileName = path + "_new";
  files.DatabaseFile.Attach(files.DatabaseFileName);
  files.NewDatabaseFile.Attach(files.NewDatabaseFileName);
  try {
    const int64_t length = files.DatabaseFile.OpenExisting();
    if (mode == OutputMode::kCreate) files.NewDatabaseFile.CreateForReplacing();
    files.database.Reset(&files.DatabaseFile, length, 0);
    files.output.Reset(&files.NewDatabaseFile, &files.DatabaseFile);
    CopyHeader(files);
    uint32_t nameCount = CopyMotionNames(files, deliverName);
    uint32_t indexCount = CopyMotionIndex(files);
    if (files.NewDatabaseFile.IsOpen()) files.output.Finish();
    files.nameCount = nameCount;
    files.indexCount = indexCount;
    files.frontLength = files.database.position();
  } catch (...) {
    DiscardFileSet(files);
    RethrowNotingLeftover(files);
  }
}

}  // namespace motion
