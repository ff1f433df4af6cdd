// A walk of the records fed with the file's bytes, chunk by chunk, rather
// than reading them: for a front (the page) that reads the file on its own,
// asynchronously, in the background. It keeps a sparse index of where
// records start, so that a later walk for a record can go on from a
// checkpoint near it instead of from the first record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "motion/format/record_head.h"

namespace motion {

// Record `number` starts at `offset`, and every record before it lies
// whole inside the file.
struct RecordCheckpoint {
  int64_t number = 0;
  int64_t offset = 0;
};

// Checkpoints of one file's records, in record order, the first being
// record 0. Only valid for the file it was made from: a walk takes it only
// for a file of the same length and first record.
class RecordIndex {
 public:
  // A checkpoint at every kRecordStep-th record, or at the first record past
  // every kByteStep bytes, whichever comes first: about a thousand for a
  // database of 4 million records, few enough to keep, close enough that a
  // walk from one reads about a megabyte.
  static constexpr int64_t kRecordStep = 4096;
  static constexpr int64_t kByteStep = int64_t{1} << 20;

  RecordIndex(int64_t firstRecord, int64_t fileLength) : firstRecord_(firstRecord), fileLength_(fileLength) {}

  [[nodiscard]] int64_t firstRecord() const { return firstRecord_; }
  [[nodiscard]] int64_t fileLength() const { return fileLength_; }
  [[nodiscard]] const std::vector<RecordCheckpoint>& checkpoints() const { return checkpoints_; }
  // The last checkpoint at or before record `number`, or nullptr if none.
  [[nodiscard]] const RecordCheckpoint* Before(int64_t number) const;
  // Notes that record `number` starts at `offset`, keeping it if it is due
  // a checkpoint. Records come in order, each once.
  void Reached(int64_t number, int64_t offset);

 private:
  int64_t firstRecord_;
  int64_t fileLength_;
  std::vector<RecordCheckpoint> checkpoints_;
};

class RecordScanner {
 public:
  // Walks `recordCount` records from `firstRecord` in a file of
  // `fileLength` bytes.
  RecordScanner(int64_t firstRecord, uint32_t recordCount, int64_t fileLength);

  // `size` bytes of the file from `offset`, which must not lie past fed():
  // chunks come in file order, and bytes fed before are passed over.
  void Feed(const unsigned char* data, size_t size, int64_t offset);

  // Every byte before this has been fed.
  [[nodiscard]] int64_t fed() const { return fed_; }
  // How many records lie whole inside the file, as far as the scan got.
  [[nodiscard]] int64_t walked() const { return walked_; }
  [[nodiscard]] int64_t recordCount() const { return recordCount_; }
  // Every record walked.
  [[nodiscard]] bool done() const { return walked_ == recordCount_; }
  // Record walked() breaks the walk: it reaches past the end of the file, or
  // its head does. The scan ends there; a walk that reaches it fails as it
  // would without the scan.
  [[nodiscard]] bool broken() const { return broken_; }
  // Whether the scan can tell no more: done or broken.
  [[nodiscard]] bool finished() const { return done() || broken_; }
  [[nodiscard]] const RecordIndex& index() const { return index_; }

 private:
  void Arrive(int64_t offset);

  int64_t recordCount_;
  int64_t fileLength_;
  int64_t fed_ = 0;
  int64_t walked_ = 0;
  bool broken_ = false;
  int64_t recordStart_;  // where record walked() starts
  unsigned char head_[kMaxRecordHeadSize];
  size_t headFill_ = 0;  // of its head, how many bytes are in head_
  RecordIndex index_;
};

}  // namespace motion
