// Reads of the Blobs the page holds, from the Web Worker this runs in, where
// FileReaderSync reads a slice of a File without loading the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <system_error>

namespace motion::browser {

// Reads up to `count` bytes of Blob `blob` from `offset`. A file that went
// away or changed on disk since it was picked fails with an I/O error.
[[nodiscard]] std::error_code ReadBlob(int32_t blob, void* buffer, size_t count, int64_t offset, size_t* done);

}  // namespace motion::browser
