// A file as the browser's file layer holds it: not its bytes but where they
// come from, part by part, each a stretch of a file the page holds (a File
// or Blob) or a few bytes held here. Copying a stretch of one composition
// into another copies only its description, so a splice of a 1 GiB
// database costs a few parts, and the page makes the output a Blob of the
// same slices, read by the browser only when the user saves it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace motion::browser {

struct ComposedPart {
  int32_t blob = -1;                         // the page's Blob by its number, or -1 for `bytes`
  std::shared_ptr<const std::string> bytes;  // only for blob -1
  int64_t sourceOffset = 0;                  // where the part starts in the Blob or in `bytes`
  int64_t length = 0;

  [[nodiscard]] bool HoldsBytes() const { return blob < 0; }
};

class Composition {
 public:
  // A whole Blob of `length` bytes.
  static Composition OfBlob(int32_t blob, int64_t length);

  [[nodiscard]] int64_t length() const { return length_; }
  // The parts in order, keyed by where each starts in the file.
  [[nodiscard]] const std::map<int64_t, ComposedPart>& parts() const { return parts_; }

  // Puts `part` at `offset`, over whatever lay there; a gap before it reads
  // as zeros, as in a sparse file.
  void Put(int64_t offset, ComposedPart part);
  // Puts the stretch of `source` from `sourceOffset`, at most `count` bytes
  // of it, at `offset`. Returns how many bytes that was: 0 past its end.
  int64_t PutFrom(const Composition& source, int64_t sourceOffset, int64_t offset, int64_t count);
  // Reads up to `count` bytes at `offset`; `*done` is 0 only at the end.
  [[nodiscard]] std::error_code Read(void* buffer, size_t count, int64_t offset, size_t* done) const;

 private:
  // Cuts the part that holds `offset`, if any, in two there.
  void SplitAt(int64_t offset);
  // Joins the part at `offset` to the one before it where they continue one stretch.
  void JoinWithPrevious(std::map<int64_t, ComposedPart>::iterator part);

  std::map<int64_t, ComposedPart> parts_;
  int64_t length_ = 0;
};

}  // namespace motion::browser
