// A failure caught in flight and held as a value. Whoever cleans up after it
// does so outside any handler, and the error finally raised is built once,
// with what the cleanup adds (a temporary it could not remove).
#pragma once

#include <exception>
#include <optional>
#include <string>

#include "motion/error.h"

namespace motion {

class Failure {
 public:
  // The code of a library error; kInternalError for anything else.
  [[nodiscard]] int code() const { return code_; }
  // Whether it is an IoError, whose text is its code's.
  [[nodiscard]] bool isIoError() const { return kind_ == Kind::kIo; }
  [[nodiscard]] const std::string& path() const { return path_; }

  // Raises the failure as it came when `leftover` is "" or it is a stop,
  // and otherwise as
  // the same error naming the temporary `leftover` that could not be
  // removed. A failure from outside the library then becomes an Error of
  // kInternalError with its text.
  [[noreturn]] void Raise(const std::string& leftover) const;

  // Inside a handler: the exception being handled, which is `error`, or
  // `other` (a standard exception from outside the library), or neither.
  [[nodiscard]] static Failure FromCurrent(const Error* error, const std::exception* other) noexcept;

 private:
  // kStop: no failure but a read that stopped the call for bytes not yet
  // fetched (need_bytes.h), which Raise passes on as it came.
  enum class Kind { kIo, kLibrary, kStop, kOther };
  Kind kind_ = Kind::kOther;
  int code_ = kInternalError;
  std::string text_;
  std::string path_;
  bool outputIncomplete_ = false;
  std::exception_ptr exception_;
};

// Runs `step`. Returns nothing when it succeeds and its failure, caught,
// when it raises: the caller cleans up and then raises it (Failure::Raise).
template <typename Step>
[[nodiscard]] std::optional<Failure> Attempt(Step&& step) {
  try {
    step();
    return std::nullopt;
  } catch (const Error& e) {
    return Failure::FromCurrent(&e, nullptr);
  } catch (const std::exception& e) {
    return Failure::FromCurrent(nullptr, &e);
  } catch (...) {
    return Failure::FromCurrent(nullptr, nullptr);
  }
}

}  // namespace motion
