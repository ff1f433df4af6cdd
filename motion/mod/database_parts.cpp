/*
 * Compares four parts of databases A and B, each described by a Span that Within cuts to its file.
 * SameBytes does the comparing, lengths first and then blocks up to the first difference, so a
 * part may stand at different offsets in the two files. Both databases must be open, and SameTail
 * also needs the ends found by walking the records.
 */
#include "motion/mod/database_parts.h"
#include "motion/file/uninitialized_array.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "motion/format/layout.h"

namespace motion::mod {
namespace {

// The header ends where the name count begins, the word before the names.
constexpr int64_t kHeaderStart = kLeadingSizeWordOffset + kSizeWordSize;
constexpr int64_t kHeaderEnd = kNamesOffset - kSizeWordSize;

struct Span {
  int64_t offset = 0;
  int64_t length = 0;
};

// [begin, end) cut to the file: a damaged database may lack a part, which
// then differs from one that has it rather than failing the diff.
Span Within(int64_t fileLength, int64_t begin, int64_t end) {
  // In a file of 100 bytes, a part from 90 to 120 keeps 10 bytes, and one from 120 to 140 keeps
  // none.
  end = std::min(end, fileLength);
  return {begin, std::max<int64_t>(0, end - begin)};
}

[[nodiscard]] bool SameBytes(DiffFiles& files, Span a, Span b) {
  if (a.length != b.length) return false;
  constexpr int64_t kBlock = int64_t{1} << 20;
  // No step below exceeds this size, and the lower bound of 1 keeps an empty part from asking for
  // an empty block.
  const auto blockSize = static_cast<size_t>(std::clamp<int64_t>(a.length, 1, kBlock));
  const auto blockA = UninitializedArray<unsigned char>(blockSize);
  const auto blockB = UninitializedArray<unsigned char>(blockSize);
  for (int64_t done = 0; done < a.length;) {
    const auto step = static_cast<size_t>(std::min(kBlock, a.length - done));
    files.ReadA(blockA.get(), step, a.offset + done);
    files.ReadB(blockB.get(), step, b.offset + done);
    if (std::memcmp(blockA.get(), blockB.get(), step) != 0) return false;
    done += static_cast<int64_t>(step);
  }
  return true;
}

Span IndexTable(FileSet& files) {
  return Within(files.database().length(), IndexCountOffset(files.front().nameCount), files.front().motionSection);
}

Span SectionWord(FileSet& files) {
  const int64_t at = files.front().motionSection;
  return Within(files.database().length(), at, at + kSizeWordSize);
}

Span Tail(FileSet& files, int64_t recordsEnd) {
  const int64_t length = files.database().length();
  // Records that reach into the trailing size word leave an empty tail: ending at 998 in a file of
  // 1000, they give 998 to 998.
  return Within(length, recordsEnd, std::max(recordsEnd, length - kSizeWordSize));
}

}  // namespace

bool SameHeader(DiffFiles& files) {
  return SameBytes(files, Within(files.a().database().length(), kHeaderStart, kHeaderEnd),
                   Within(files.b().database().length(), kHeaderStart, kHeaderEnd));
}

bool SameIndexTable(DiffFiles& files) { return SameBytes(files, IndexTable(files.a()), IndexTable(files.b())); }

bool SameSectionWord(DiffFiles& files) { return SameBytes(files, SectionWord(files.a()), SectionWord(files.b())); }

bool SameTail(DiffFiles& files, int64_t recordsEndA, int64_t recordsEndB) {
  return SameBytes(files, Tail(files.a(), recordsEndA), Tail(files.b(), recordsEndB));
}

}  // namespace motion::mod
