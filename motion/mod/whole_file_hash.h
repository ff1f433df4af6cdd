// The hash of a whole file, taken from the bytes that other reads of it
// have in hand: a diff reads nearly all of A anyway, so hashing A costs no
// second pass. Only the stretches no one read are read here.
#pragma once

#include <cstdint>
#include <memory>

#include "motion/file/input_file.h"
#include "motion/mod/record_hash.h"

namespace motion::mod {

class WholeFileHash {
 public:
  explicit WholeFileHash(InputFile& file) : file_(file) {}

  // `size` bytes that were read from the file at `offset`. Those past what
  // is hashed so far are hashed, after reading any bytes between; bytes
  // already hashed are passed over, so reads may go back now and then.
  void Take(const void* data, size_t size, int64_t offset);
  // Reads and hashes the rest of the file: its length and hash.
  DatabaseSummary Finish();

 private:
  void ReadThrough(int64_t end);

  InputFile& file_;
  Hasher hasher_;
  int64_t hashed_ = 0;  // every byte before this is hashed
  std::unique_ptr<unsigned char[]> block_;
};

}  // namespace motion::mod
