// The same cases as splice_fuzzer, through the real file system: temporaries,
// kernel copies and the rename that commits, with their system calls.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/folder_workspace.h"
#include "tests/fuzz/splice_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzing::FolderWorkspace space;
  fuzzing::CheckSplice(space, fuzzing::Decode(data, size));
  return 0;
}
