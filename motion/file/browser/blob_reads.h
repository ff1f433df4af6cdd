// Reads of the Blobs the page holds. The library never reads a Blob itself:
// it reads only the byte ranges the worker has fetched and given it for
// the call that runs (GivenBytes), and a read outside them stops the call
// with a NeedBytes (need_bytes.h) asking for the range, which the worker
// fetches, asynchronously, before it makes the same call again.
//
// Every range given is kept until the call returns, so that the call made
// again reads what it read before and goes on past it: a call sees the
// same bytes at every attempt, and its output is the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <system_error>

namespace motion::browser {

class GivenBytes {
 public:
  // The smallest range asked for: a look at a size word or a name costs no
  // slice of megabytes. Reads that go on ask for twice as much each time,
  // up to kMaxAsk, which the worker fetches in slices of at most
  // kMaxRequest. Each range asked for costs the call one more attempt,
  // which reads again from memory what the attempts before it read: a walk
  // of 1 GiB in ranges of 16 MiB would read 33 GiB so, in ranges of up to
  // 128 MiB some 5 GiB.
  static constexpr int64_t kWindow = int64_t{64} << 10;
  static constexpr int64_t kMaxRequest = int64_t{16} << 20;
  static constexpr int64_t kMaxAsk = 8 * kMaxRequest;

  // Takes `bytes` of Blob `blob` from `offset`, fetched for a request of
  // `asked` bytes there: fewer than asked means the Blob ends where they
  // end, as a file cut since it was picked does.
  void Give(int32_t blob, int64_t offset, std::string bytes, int64_t asked);
  // Gives the `length` bytes that `fill(into)` writes at `into`, as Give:
  // straight into the stretch being kept when they lie in it, so that the
  // front part is never held twice, once as fetched and once as kept.
  template <typename Fill>
  void GiveInPlace(int32_t blob, int64_t offset, int64_t length, int64_t asked, Fill fill) {
    if (unsigned char* into = KeptRoomFor(blob, offset, length)) {
      fill(into);
      NoteKept(offset, offset + length);
      if (length < asked) NoteEnd(blob, offset + length);
      return;
    }
    std::string bytes(static_cast<size_t>(length), '\0');
    fill(reinterpret_cast<unsigned char*>(bytes.data()));
    Give(blob, offset, std::move(bytes), asked);
  }
  // Forgets every range but the stretch kept: the call they were given for
  // has returned. A stretch whose keeping did not finish goes with them.
  void Release();
  // Keeps the stretch [from, to) of Blob `blob` across calls, one copy of
  // it, in place of any stretch kept before: the open database's front
  // part, which every call reads and the list shows. Its room is taken
  // first, and what is given for it from then on goes there; raises
  // NeedBytes for what of it is not given yet.
  void Keep(int32_t blob, int64_t from, int64_t to);
  void DropKept();
  // Drops the stretch kept but not its room, which the next Keep fills
  // again where it is large enough: the ranges given before that call
  // would otherwise split the place it left, and the page's memory, which
  // never shrinks, would grow by a front part at each opening.
  void ForgetKept();
  // The stretch kept, from `keptFrom()` of Blob `keptBlob()`: nothing until
  // all of it was given.
  [[nodiscard]] std::string_view kept() const {
    return kept_.whole ? std::string_view(kept_.bytes) : std::string_view();
  }
  [[nodiscard]] int32_t keptBlob() const { return kept_.blob; }
  [[nodiscard]] int64_t keptFrom() const { return kept_.from; }
  [[nodiscard]] int64_t bytesHeld() const { return held_; }
  // The bytes of the stretch kept that were given so far.
  [[nodiscard]] int64_t bytesKept() const;

  // Reads `count` bytes of Blob `blob` at `offset`, fewer only where the
  // Blob ends; raises NeedBytes for the first byte not given yet.
  [[nodiscard]] std::error_code Read(int32_t blob, void* buffer, size_t count, int64_t offset, size_t* done);

 private:
  struct Blob {
    std::map<int64_t, std::string> ranges;  // by where each starts; none overlap
    int64_t end = INT64_MAX;                // where the Blob was found to end
  };
  struct Kept {
    int32_t blob = -1;
    int64_t from = 0;
    int64_t to = 0;     // as asked to keep; the bytes end earlier where the Blob does
    std::string bytes;  // its room, from `from`
    bool whole = false;
    std::map<int64_t, int64_t> given;  // until whole: the stretches given, by start, to their end
  };
  [[noreturn]] void Ask(int32_t blob, const Blob& held, int64_t from, int64_t to);
  void NoteEnd(int32_t blob, int64_t end);
  // Where the `length` bytes from `offset` go in the stretch being kept,
  // when they all lie in it; nullptr otherwise.
  unsigned char* KeptRoomFor(int32_t blob, int64_t offset, int64_t length);
  void NoteKept(int64_t from, int64_t to);
  // The end of the bytes kept from `at` on, at or before which the next
  // read of Blob `blob` must ask; `at` itself when none is kept there.
  [[nodiscard]] int64_t KeptEndFrom(int32_t blob, int64_t at) const;
  // The start of the first bytes kept after `at`, INT64_MAX if none.
  [[nodiscard]] int64_t NextKeptAfter(int32_t blob, int64_t at) const;

  std::map<int32_t, Blob> blobs_;
  Kept kept_;
  int64_t held_ = 0;
  // The last request, so that one that goes on from it asks for more.
  int32_t lastBlob_ = -1;
  int64_t lastEnd_ = -1;
  int64_t window_ = kWindow;  // the last request's length
};

// The worker's ranges, shared by every file of the page's file layer.
GivenBytes& Given();

// Reads up to `count` bytes of Blob `blob` from `offset` (Given().Read).
[[nodiscard]] std::error_code ReadBlob(int32_t blob, void* buffer, size_t count, int64_t offset, size_t* done);

}  // namespace motion::browser
