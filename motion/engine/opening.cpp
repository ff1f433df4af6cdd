#include "motion/engine/opening.h"

#include "motion/engine/failure.h"
#include "motion/error.h"
#include "motion/format/layout.h"

namespace motion {
namespace {

// A count whose fields cannot all lie inside the file fails at once, before
// anything is delivered, rather than after walking to the end of the file.
void RequireRoom(const DatabaseCursor& cursor, int64_t bytes) {
  if (bytes > cursor.remaining()) throw IoError(kReadBeyondEnd).NamingFile(cursor.path());
}

}  // namespace

void ReadHeader(DatabaseCursor& cursor) { cursor.Skip(kSizeWordSize + kHeaderBlockSize); }

uint32_t ReadMotionNames(DatabaseCursor& cursor, const NameSink& deliverName) {
  cursor.ReadWord();  // two opaque words
  cursor.ReadWord();
  const uint32_t nameCount = cursor.ReadWord();
  // M follows the names: look it up ahead, so that a damaged database lists nothing.
  const int64_t namesStart = cursor.position();
  RequireRoom(cursor, kNameFieldSize * int64_t{nameCount} + kSizeWordSize);
  cursor.Skip(kNameFieldSize * int64_t{nameCount});
  RequireRoom(cursor, kIndexEntrySize * int64_t{cursor.ReadWord()});
  cursor.MoveTo(namesStart);
  if (!deliverName) {
    cursor.Skip(kNameFieldSize * int64_t{nameCount});
    return nameCount;
  }
  for (uint32_t i = 0; i < nameCount; ++i) {
    unsigned char field[kNameFieldSize];
    cursor.Read(field, kNameFieldSize);
    deliverName(DecodeName(field));
  }
  return nameCount;
}

uint32_t ReadMotionIndex(DatabaseCursor& cursor) {
  const uint32_t indexCount = cursor.ReadWord();
  RequireRoom(cursor, kIndexEntrySize * int64_t{indexCount});
  cursor.Skip(kIndexEntrySize * int64_t{indexCount});
  return indexCount;
}

std::string DefaultOutputPath(const std::string& database) { return database + "_new"; }

void OpenDatabase(FileSet& files, const std::string& path, const NameSink& deliverName, OutputMode mode,
                  const std::string& outputPath) {
  files.Close();
  const std::string output = outputPath.empty() ? DefaultOutputPath(path) : outputPath;
  CheckPathLength(path);
  if (mode == OutputMode::kCreate) CheckPathLength(output);
  const std::optional<Failure> failure = Attempt([&] {
    files.OpenDatabaseFile(path);
    // Created now, though written only by a splice, so that a folder where
    // no output can go is reported before the user picks a motion.
    if (mode == OutputMode::kCreate) {
      files.RefuseOutputOverDatabase(output);
      files.StartOutput(output);
    }
    DatabaseCursor cursor(files.database(), 0);
    ReadHeader(cursor);
    FrontPart front;
    front.nameCount = ReadMotionNames(cursor, deliverName);
    front.indexCount = ReadMotionIndex(cursor);
    front.motionSection = cursor.position();
    files.FinishOpening(front);
  });
  if (failure) files.FailClosing(*failure);
}

}  // namespace motion
