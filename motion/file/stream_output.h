// An output that is a stream or a device rather than a plain file: a FIFO,
// a terminal, /dev/null, standard output, Windows' NUL. It cannot be renamed
// over, read back or written out of order, so the output is built in a
// temporary of its own in the system's temporary folder and, at Commit,
// poured into it from the first byte to the last. Both file layers share this.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

#include "motion/file/file_system.h"

namespace motion {

// Where the bytes go, strictly in order.
class OutputStream {
 public:
  virtual ~OutputStream() = default;
  // Writes up to `count` bytes; `*done` of 0 means no room was left.
  [[nodiscard]] virtual std::error_code Write(const void* buffer, size_t count, size_t* done) = 0;
  [[nodiscard]] virtual std::error_code Close() = 0;
};

// Opens the stream when the output is complete and checked, so that a FIFO
// waits for its reader only once there is something to give it.
using OutputStreamOpener = std::function<std::error_code(std::unique_ptr<OutputStream>* stream)>;

// The temporary a stream's output is built in, which the pour reads back.
class StagingFile : public TemporaryFile {
 public:
  // Reads up to `count` bytes at `offset`; `*done` is 0 only at the end.
  [[nodiscard]] virtual std::error_code ReadAt(void* buffer, size_t count, int64_t offset, size_t* done) = 0;
};

// The output for a stream, built in `staging`, a temporary nobody else sees.
std::unique_ptr<TemporaryFile> NewStreamOutput(std::unique_ptr<StagingFile> staging, OutputStreamOpener open);

// Standard input is read whole into a temporary before it is used, up to
// this many bytes: one more than the longest file the library accepts, so
// that a longer input is refused as too large rather than cut.
inline constexpr int64_t kStandardInputLimit = int64_t{1} << 31;

}  // namespace motion
