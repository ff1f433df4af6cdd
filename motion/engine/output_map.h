// The output of a splice as a map: segments in output order, each a stretch
// of the database or a whole replacement, covering the output once from its
// first byte to its last. The walk builds it as it finds the chosen
// records; the writer, the size words and any other reader of the output to
// be (a preview, say) take each byte's source from it and nowhere else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace motion {

// One chosen record as the walk found it.
struct SplicePiece {
  int64_t recordOffset = 0;
  int64_t recordLength = 0;
  int64_t replacementLength = 0;
  size_t choice = 0;  // which of the choices, and so which replacement

  [[nodiscard]] int64_t recordEnd() const { return recordOffset + recordLength; }
};

enum class SegmentSource { kDatabase, kReplacement };

struct OutputSegment {
  SegmentSource source = SegmentSource::kDatabase;
  size_t replacement = 0;  // which replacement (the choice's), for kReplacement
  int64_t sourceOffset = 0;
  int64_t outputOffset = 0;
  int64_t length = 0;

  [[nodiscard]] int64_t sourceEnd() const { return sourceOffset + length; }
  [[nodiscard]] int64_t outputEnd() const { return outputOffset + length; }
  bool operator==(const OutputSegment&) const = default;
};

class OutputMap {
 public:
  // The walk has passed every byte of the database before `position`, and
  // promises that every chosen record that starts before it is added. A
  // position behind one reported before is ignored.
  void Pass(int64_t position) noexcept;
  // Adds the next chosen record in file order: the database's bytes from
  // the end of the one before up to it, then its replacement. A record that
  // breaks the walk's promise (it starts before a position passed, or
  // before the end of the one before) raises kInternalError: the writer may
  // have written bytes behind it already.
  void Add(const SplicePiece& piece);
  // Takes what `ahead`, a map of the same walk that has got further, added
  // since this one was taken: for a reader that follows the walk on
  // another thread. On failure (no memory) this map is left as it was.
  void Follow(const OutputMap& ahead);
  // Ends the map with the database's bytes after the last chosen record, up
  // to `databaseLength`.
  void Close(int64_t databaseLength);

  [[nodiscard]] const std::vector<OutputSegment>& segments() const { return segments_; }
  // Where the segments end, in the database and in the output.
  [[nodiscard]] int64_t databaseEnd() const { return databaseEnd_; }
  [[nodiscard]] int64_t outputEnd() const { return outputEnd_; }
  [[nodiscard]] int64_t passed() const { return passed_; }
  // The database's bytes from databaseEnd() up to `limit`, which come next
  // in the output whatever is found after them: the segment that the next
  // Add or Close starts with. Empty when `limit` is not past databaseEnd().
  [[nodiscard]] OutputSegment DatabaseSegmentUpTo(int64_t limit) const;
  // The segment that holds output byte `offset`, or nullptr.
  [[nodiscard]] const OutputSegment* SegmentAt(int64_t offset) const;

 private:
  void Append(const OutputSegment& segment);

  std::vector<OutputSegment> segments_;
  int64_t databaseEnd_ = 0;
  int64_t outputEnd_ = 0;
  int64_t passed_ = 0;
};

}  // namespace motion
