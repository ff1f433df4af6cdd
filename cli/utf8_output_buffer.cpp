#include "cli/utf8_output_buffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace cli {
namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The bytes a sequence starting with `lead` takes, 1 for a byte that starts none.
size_t SequenceLength(unsigned char lead) {
  return (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 1;
}

// How many of the `size` bytes at `data` end before a sequence that the
// bytes still to come may finish. Only the last three bytes can hold one.
size_t WholePrefix(const char* data, size_t size) {
  const size_t earliest = size >= 3 ? size - 3 : 0;
  for (size_t i = size; i > earliest;) {
    const auto byte = static_cast<unsigned char>(data[--i]);
    if (IsContinuation(byte)) continue;
    return i + SequenceLength(byte) > size ? i : size;
  }
  return size;
}

}  // namespace

Utf8OutputBuffer::Utf8OutputBuffer(Write write, size_t capacity)
    : write_(std::move(write)), buffer_(std::max<size_t>(capacity, 4)) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

Utf8OutputBuffer::int_type Utf8OutputBuffer::overflow(int_type c) {
  if (!WriteWholeSequences()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

int Utf8OutputBuffer::sync() { return WriteFront(static_cast<size_t>(pptr() - pbase())) ? 0 : -1; }

bool Utf8OutputBuffer::WriteWholeSequences() {
  return WriteFront(WholePrefix(pbase(), static_cast<size_t>(pptr() - pbase())));
}

bool Utf8OutputBuffer::WriteFront(size_t count) {
  if (failed_) return false;
  const size_t used = static_cast<size_t>(pptr() - pbase());
  if (count > 0 && !write_(pbase(), count)) {
    failed_ = true;
    return false;
  }
  // At most three bytes of an unfinished sequence stay, at the front.
  std::memmove(buffer_.data(), buffer_.data() + count, used - count);
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  pbump(static_cast<int>(used - count));
  return true;
}

}  // namespace cli
