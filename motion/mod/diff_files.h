// The two databases a diff reads, open in their file sets. Every read goes
// through here, so that a failure names the database it came from, and
// every read of A also feeds the hash of the whole of A.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "motion/engine/file_set.h"
#include "motion/error.h"
#include "motion/mod/whole_file_hash.h"

namespace motion::mod {

class DiffFiles {
 public:
  DiffFiles(FileSet& a, const std::string& pathA, FileSet& b, const std::string& pathB)
      : a_(a), b_(b), pathA_(pathA), pathB_(pathB), wholeA_(a.database()) {}

  FileSet& a() { return a_; }
  FileSet& b() { return b_; }
  WholeFileHash& wholeA() { return wholeA_; }

  // Runs `step`, which works on A (OnA) or B (OnB). A failure closes both
  // and raises it again as an Error of the same code whose text names that
  // database.
  template <typename Step>
  auto OnA(Step step) -> decltype(step()) {
    return On(pathA_, step);
  }
  template <typename Step>
  auto OnB(Step step) -> decltype(step()) {
    return On(pathB_, step);
  }

  // Exactly `size` bytes of A at `offset`, which the whole hash takes too.
  void ReadA(void* data, size_t size, int64_t offset) {
    OnA([&] {
      a_.database().ReadExactAt(data, size, offset);
      wholeA_.Take(data, size, offset);
    });
  }
  void ReadB(void* data, size_t size, int64_t offset) {
    OnB([&] { b_.database().ReadExactAt(data, size, offset); });
  }
  // Up to `size` bytes of B at `offset`: fewer at its end.
  [[nodiscard]] size_t ReadSomeB(void* data, size_t size, int64_t offset) {
    return OnB([&] { return b_.database().ReadSomeAt(data, size, offset); });
  }

 private:
  template <typename Step>
  auto On(const std::string& path, Step step) -> decltype(step()) {
    // The file sets only read: there is no temporary to leave behind.
    struct CloseOnFailure {
      DiffFiles& files;
      int uncaught = std::uncaught_exceptions();
      ~CloseOnFailure() {
        if (std::uncaught_exceptions() == uncaught) return;
        (void)files.a_.Discard();
        (void)files.b_.Discard();
      }
    } closing{*this};
    try {
      return step();
    } catch (const IoError& e) {
      throw Error(e.code(), path + ": " + ErrorMessage(e), e.leftover(), e.outputIncomplete());
    }
  }

  FileSet& a_;
  FileSet& b_;
  const std::string& pathA_;
  const std::string& pathB_;
  WholeFileHash wholeA_;
};

}  // namespace motion::mod
