// Reads of a composition that read on from where the last one stopped are
// served from slices read ahead of them. A FileReaderSync read costs a
// round trip to the browser's file reader whatever its size: in slices of
// 1 MiB, as the database cursor asks, a 1 GiB database reads at a third of
// the speed it does in slices of 16 MiB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <system_error>

#include "motion/file/browser/composition.h"

namespace motion::browser {

class ReadAhead {
 public:
  // Reads `composition`, which must outlive this.
  explicit ReadAhead(const Composition& composition) : composition_(composition) {}

  // As Composition::Read; it may return fewer bytes than asked, never 0
  // before the end.
  [[nodiscard]] std::error_code Read(void* buffer, size_t count, int64_t offset, size_t* done);

 private:
  const Composition& composition_;
  std::unique_ptr<unsigned char[]> held_;
  size_t capacity_ = 0;
  int64_t heldStart_ = 0;
  size_t heldLength_ = 0;
  int64_t next_ = -1;  // where a read that reads on would start
  size_t window_ = 0;  // how far ahead it reads: doubles while reads go on, 0 after a jump
};

}  // namespace motion::browser
