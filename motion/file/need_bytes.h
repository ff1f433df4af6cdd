// A read that the file layer cannot serve yet, because the bytes are not
// here: in a browser page the library runs only over the byte ranges the
// worker holds, and a read outside them stops the whole call with this,
// naming what to fetch. The worker fetches it and makes the same call
// again. It is no Error and no std::exception, so that no handler takes it
// for a failure of the file: every layer lets it pass as it is.
#pragma once

#include <cstdint>

namespace motion {

struct NeedBytes {
  int32_t file = -1;  // the file layer's own number for the file (a Blob's, in a page)
  int64_t offset = 0;
  int64_t length = 0;
};

}  // namespace motion
