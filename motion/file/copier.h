// How bytes move from an input file into a temporary: the one place that
// decides between a copy in the kernel and one through the process, keeps
// kernel copies on block boundaries, and hands written bytes to the disk as
// it goes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "motion/file/file_system.h"
#include "motion/file/input_file.h"

namespace motion {

// Writes all `count` bytes at `offset`. A write that stores nothing has run
// out of room: kDiskFull.
void WriteAll(TemporaryFile& target, const void* buffer, size_t count, int64_t offset);

// Puts `count` bytes of `source` from `sourceOffset` at `offset` of `target`:
// in the kernel where the platform can and both offsets lie alike within a
// block, else by reading and writing whole megabytes. A source that ends
// early is a short read.
void CopyBytes(TemporaryFile& target, InputFile& source, int64_t sourceOffset, int64_t offset, int64_t count);

}  // namespace motion
