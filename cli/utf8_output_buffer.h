// Standard output in large writes that each end on a whole UTF-8 character.
#pragma once

#include <cstddef>
#include <functional>
#include <streambuf>
#include <vector>

namespace cli {

// Hands its bytes to `write` a buffer at a time, so that a listing of
// millions of lines costs a few thousand system calls, and never splits a
// UTF-8 sequence between two writes: a console decodes each write on its
// own and would show a split character as two marks of a bad sequence.
// Bytes that are not part of a well-formed sequence are written as they come.
class Utf8OutputBuffer final : public std::streambuf {
 public:
  // Writes all `size` bytes, or returns false.
  using Write = std::function<bool(const char* data, size_t size)>;

  Utf8OutputBuffer(Write write, size_t capacity);

 protected:
  int_type overflow(int_type c) override;
  // Writes everything, an unfinished sequence too: the writer asked for it.
  int sync() override;

 private:
  // Writes the buffer up to its last whole sequence and keeps the rest.
  bool WriteWholeSequences();
  bool WriteFront(size_t count);

  Write write_;
  std::vector<char> buffer_;
  bool failed_ = false;
};

}  // namespace cli
