#include "motion/file/browser/blob_reads.h"

#include <emscripten.h>

namespace motion::browser {
namespace {

// `varkinetBlobs` is the worker's list of the page's Blobs (worker.js).
// Offsets travel as doubles: exact up to 2^53, far past any file here.
// Returns the bytes read, or -1 when the browser could not read them.
// clang-format off
EM_JS(double, ReadBlobSlice, (int blob, double offset, double count, void* buffer), {
  try {
    const slice = varkinetBlobs[blob].slice(offset, offset + count);
    const bytes = new Uint8Array(new FileReaderSync().readAsArrayBuffer(slice));
    HEAPU8.set(bytes, buffer);
    return bytes.length;
  } catch (e) {
    return -1;
  }
});
// clang-format on

}  // namespace

std::error_code ReadBlob(int32_t blob, void* buffer, size_t count, int64_t offset, size_t* done) {
  const double read =
      ReadBlobSlice(blob, static_cast<double>(offset), static_cast<double>(count), buffer);
  if (read < 0) return std::make_error_code(std::errc::io_error);
  *done = static_cast<size_t>(read);
  return {};
}

}  // namespace motion::browser
