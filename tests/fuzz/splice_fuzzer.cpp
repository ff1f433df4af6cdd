// Opening and splice over fuzzed cases, on a file system held in memory so
// that no execution waits on a disk.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/memory_workspace.h"
#include "tests/fuzz/splice_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzing::MemoryWorkspace space;
  fuzzing::CheckSplice(space, fuzzing::Decode(data, size));
  return 0;
}
