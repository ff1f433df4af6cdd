// The output as it is built front to back.
//
// Bytes that come from the database at the same offset (everything the
// lockstep transfers move) are not written one by one: they are remembered as
// one pending range and copied in a single kernel copy when something else
// must follow them. The output's contents are those of a byte-by-byte copy.
#pragma once

#include <cstdint>

#include "motion/binary_file.h"

namespace motion {

class OutputBuilder {
 public:
  void Reset(BinaryFile* output, BinaryFile* database);
  // The output's length as built so far.
  int64_t length() const { return length_; }

  // The next `count` bytes equal the database's bytes at the same offsets.
  void AppendDatabaseBytes(int64_t count) { length_ += count; }
  // Appends `count` bytes of `source` starting at `sourceOffset`.
  void AppendFile(BinaryFile& source, int64_t sourceOffset, int64_t count);
  // Moves the end back, as a seek back before further writing does.
  void CutTo(int64_t length);
  // Puts every byte in place and makes the file end at length().
  void Finish();
  // Cuts the file itself back to `length`, dropping anything pending beyond.
  void TruncateTo(int64_t length);

 private:
  void Flush();

  BinaryFile* output_ = nullptr;
  BinaryFile* database_ = nullptr;
  int64_t written_ = 0;   // bytes [0, written_) are in the file
  int64_t length_ = 0;    // bytes [written_, length_) are pending database bytes
  int64_t fileEnd_ = 0;   // how far the file may reach, pessimistically
};

}  // namespace motion
