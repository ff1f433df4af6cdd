// The background scan of a database whose bytes a front reads on its own
// and feeds in, chunk by chunk, in file order: the record scan of the
// format layer, and in the same pass the whole file's hash (the one a mod
// records for its game database), kept at each chunk's start and end, so
// that a front can later tell whether the file still holds the bytes it
// scanned without hashing every chunk a second time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "motion/engine/file_set.h"
#include "motion/format/record_scan.h"
#include "motion/mod/record_hash.h"

namespace motion::mod {

class DatabaseScan {
 public:
  // A scan of the database of `fileLength` bytes whose front part the
  // opening found to be `front`.
  DatabaseScan(const FrontPart& front, int64_t fileLength);

  // The `size` bytes of the file at `offset`, which must be fed() (each
  // chunk follows the one before) and must not reach past the end.
  void Feed(const unsigned char* data, size_t size, int64_t offset);

  [[nodiscard]] int64_t fed() const { return fed_; }
  [[nodiscard]] int64_t fileLength() const { return fileLength_; }
  [[nodiscard]] const RecordScanner& records() const { return records_; }
  [[nodiscard]] const RecordIndex& index() const { return records_.index(); }
  // The whole file's length and hash, once every byte of it is fed.
  [[nodiscard]] std::optional<DatabaseSummary> summary() const;

  // Whether `size` bytes at `offset`, read again, are those of the chunk
  // fed there: false for bytes that differ, and for a range that is not
  // exactly one chunk fed.
  [[nodiscard]] bool SameChunk(const unsigned char* data, size_t size, int64_t offset) const;

 private:
  // A chunk fed: the whole file's hash as it stood before the chunk, and
  // its digest after it.
  struct Chunk {
    int64_t offset;
    int64_t size;
    std::unique_ptr<Hasher> before;
    Hash128 after;
  };

  int64_t fileLength_;
  int64_t fed_ = 0;
  RecordScanner records_;
  Hasher whole_;
  std::vector<Chunk> chunks_;  // in file order, end to end
};

}  // namespace motion::mod
