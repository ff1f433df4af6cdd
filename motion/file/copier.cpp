#include "motion/file/copier.h"
#include "motion/file/uninitialized_array.h"

#include <algorithm>
#include <memory>
#include <system_error>

#include "motion/error.h"

namespace motion {
namespace {

constexpr size_t kCopyBlock = size_t{1} << 20;
// Copied bytes are handed to the disk in steps of this size, as soon as each
// is done, so that the device writes while the next step is copied instead
// of all at once in the final sync.
constexpr int64_t kWritebackStep = int64_t{16} << 20;
// A kernel copy pays where source and destination lie alike within a block:
// it can then share whole blocks. Shifted, ext4 copies page by page more
// slowly than a read and a write of whole megabytes. 4096 is the block of
// every file system that shares blocks here; a larger one is a multiple.
constexpr int64_t kBlockSize = 4096;

// Copies the next step of `count` in the kernel, from a block boundary.
// Steps of whole blocks keep the next on a boundary. The last may end
// anywhere; where that is the end of the file, XFS shares its part block
// too. Returns the bytes copied, or 0 where the file system refuses kernel
// copies, which `source` then remembers.
size_t CopyStepInKernel(TemporaryFile& target, InputFile& source, int64_t sourceOffset, int64_t offset, int64_t count) {
  const auto step = static_cast<size_t>(std::min(count, kWritebackStep));
  size_t done = 0;
  std::error_code e = target.CopyFrom(source.file(), sourceOffset, offset, step, &done);
  if (e == std::errc::operation_not_supported) {
    source.RefuseKernelCopy();
    return 0;
  }
  if (e) throw SystemError(e);
  if (done == 0) throw IoError(kReadBeyondEnd).NamingFile(source.path());
  source.Walked(sourceOffset + static_cast<int64_t>(done));
  return done;
}

}  // namespace

void WriteAll(TemporaryFile& target, const void* buffer, size_t count, int64_t offset) {
  size_t total = 0;
  while (total < count) {
    size_t done = 0;
    if (std::error_code e = target.WriteAt(static_cast<const char*>(buffer) + total, count - total,
                                           offset + static_cast<int64_t>(total), &done))
      throw SystemError(e);
    // A write that stores nothing has run out of room.
    if (done == 0) throw IoError(kDiskFull);
    total += done;
  }
}

void CopyBytes(TemporaryFile& target, InputFile& source, int64_t sourceOffset, int64_t offset, int64_t count) {
  const bool anyOffset = target.CopiesAtAnyOffset();
  const bool inStep = anyOffset || (sourceOffset - offset) % kBlockSize == 0;
  std::unique_ptr<char[]> block;
  size_t blockLength = 0;
  int64_t unhinted = offset;  // where the bytes not yet handed to the disk start
  while (count > 0) {
    const bool inKernel = inStep && !source.kernelCopyRefused();
    // A file system shares only blocks that a copy covers from their start:
    // the bytes before the next boundary (where a copy after a replacement
    // starts) are copied by hand, so that every kernel copy starts on one.
    const int64_t toBoundary = anyOffset ? 0 : (kBlockSize - offset % kBlockSize) % kBlockSize;
    size_t done = 0;
    if (inKernel && toBoundary == 0) {
      done = CopyStepInKernel(target, source, sourceOffset, offset, count);
      if (done == 0) continue;  // refused: the rest goes by hand
    } else {
      done = static_cast<size_t>(std::min(count, inKernel ? toBoundary : static_cast<int64_t>(kCopyBlock)));
      // Never larger than what is asked of it, and not zeroed first: a small
      // splice should not pay for clearing a whole megabyte.
      if (done > blockLength) {
        block = UninitializedArray<char>(done);
        blockLength = done;
      }
      source.ReadExactAt(block.get(), done, sourceOffset);
      WriteAll(target, block.get(), done, offset);
    }
    sourceOffset += static_cast<int64_t>(done);
    offset += static_cast<int64_t>(done);
    count -= static_cast<int64_t>(done);
    if (offset - unhinted >= kWritebackStep || count == 0) {
      if (std::error_code e = target.StartWriteback(unhinted, offset - unhinted)) throw SystemError(e);
      unhinted = offset;
    }
  }
}

}  // namespace motion
