/*
 * Gathers appended bytes in a fixed buffer and writes them out whenever it fills. Close must be
 * called at the end: it writes the last partial buffer and reports errors, while the destructor
 * only closes the descriptor and drops what is still buffered.
 */
#include "bench/file_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "motion/format/layout.h"

namespace bench {
namespace {
constexpr size_t kBufferSize = size_t{4} << 20;

[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  throw std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}
}  // namespace

FileWriter::FileWriter(const std::string& path) : path_(path), buffer_(std::make_unique<unsigned char[]>(kBufferSize)) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) Fail("cannot create", path);
}

FileWriter::~FileWriter() {
  if (fd_ >= 0) ::close(fd_);
}

void FileWriter::Append(const void* bytes, size_t count) {
  auto* from = static_cast<const unsigned char*>(bytes);
  written_ += static_cast<int64_t>(count);
  while (count > 0) {
    size_t step = std::min(count, kBufferSize - fill_);
    std::memcpy(buffer_.get() + fill_, from, step);
    fill_ += step;
    from += step;
    count -= step;
    // Flushing as soon as the buffer is full leaves room for the next step, so a step is never
    // zero.
    if (fill_ == kBufferSize) Flush();
  }
}

void FileWriter::AppendWord(uint32_t value) {
  unsigned char word[4];
  motion::StoreWord(word, value);
  Append(word, 4);
}

void FileWriter::Flush() {
  size_t done = 0;
  while (done < fill_) {
    ssize_t put = ::write(fd_, buffer_.get() + done, fill_ - done);
    // A signal before any byte was written is no failure; a short write just advances done.
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) Fail("cannot write", path_);
    done += static_cast<size_t>(put);
  }
  fill_ = 0;
}

void FileWriter::Close() {
  Flush();
  // fd_ is cleared first, so that the destructor does not close the descriptor again when this
  // throws.
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) Fail("cannot close", path_);
}

}  // namespace bench
