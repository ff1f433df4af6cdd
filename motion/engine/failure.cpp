/*
 * Holds a caught exception twice, as a pointer to the original and as copied fields, so that it
 * can be raised unchanged or rebuilt with a leftover's path.
 */
#include "motion/engine/failure.h"

#include <new>

#include "motion/file/need_bytes.h"

namespace motion {

Failure Failure::FromCurrent(const Error* error, const std::exception* other) noexcept {
  Failure failure;
  // Taken before the strings are copied, so the original can still be raised if copying them runs
  // out of memory.
  failure.exception_ = std::current_exception();
  try {
    if (error) {
      failure.kind_ = dynamic_cast<const IoError*>(error) ? Kind::kIo : Kind::kLibrary;
      failure.code_ = error->code();
      failure.text_ = error->what();
      failure.path_ = error->path();
      failure.outputIncomplete_ = error->outputIncomplete();
    } else if (other) {
      failure.text_ = other->what();
    } else {
      try {
        // Raises the handled exception again to learn its type. With no exception being handled,
        // this would end the program.
        throw;
      } catch (const NeedBytes&) {
        failure.kind_ = Kind::kStop;
      } catch (...) {
        failure.text_ = ErrorText(kInternalError);
      }
    }
  } catch (const std::bad_alloc&) {
    // The text is lost; the failure itself is still raised as it came.
  }
  return failure;
}

void Failure::Raise(const std::string& leftover) const {
  if (leftover.empty() || kind_ == Kind::kStop) std::rethrow_exception(exception_);
  switch (kind_) {
    case Kind::kIo:
      throw IoError(code_, leftover, outputIncomplete_).NamingFile(path_);
    case Kind::kLibrary:
      throw Error(code_, text_ + LeftoverSentence(leftover), leftover, outputIncomplete_).NamingFile(path_);
    case Kind::kStop:
    case Kind::kOther:
      break;
  }
  // Stops were raised again at the top, so only kOther gets here.
  throw Error(kInternalError, text_ + LeftoverSentence(leftover), leftover);
}

}  // namespace motion
