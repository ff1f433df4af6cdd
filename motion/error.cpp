/*
 * Turns numeric codes into the text a user reads, and builds the exceptions that carry a code with
 * its file, leftover temporary and incomplete flag. ErrorText is the root: IoError takes its
 * what() from it, the error category answers message() with it, and ErrorMessage adds the full
 * stop and any further sentences. The file's name stays out of these texts and is filled in while
 * the exception travels up.
 */
#include "motion/error.h"

#include <utility>

namespace motion {

Error::Error(int code, const std::string& text, std::string leftover, bool outputIncomplete)
    : std::runtime_error(text), code_(code), leftover_(std::move(leftover)), outputIncomplete_(outputIncomplete) {}

// An empty path_ means unnamed, so passing an empty `path` leaves the place open for an outer
// layer's name.
Error& Error::NamingFile(const std::string& path) {
  if (path_.empty()) path_ = path;
  return *this;
}

IoError::IoError(int code) : Error(code, ErrorText(code)) {}

IoError::IoError(int code, std::string leftover, bool outputIncomplete)
    : Error(code, ErrorText(code), std::move(leftover), outputIncomplete) {}

namespace {

class LibraryCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "motion"; }
  std::string message(int code) const override { return ErrorText(code); }
};

// Categories compare by address, so this single object is what marks a code as the library's: a 5
// in the system's category is not taken for kFileAccessDenied.
const LibraryCategory kLibraryCategory;

}  // namespace

std::error_code LibraryErrorCode(ErrorCode code) { return {code, kLibraryCategory}; }
bool IsLibraryErrorCode(const std::error_code& error) { return error.category() == kLibraryCategory; }

void RethrowNamingFile(const std::string& path) {
  try {
    // Raises the exception being handled again, so that it can be caught here by type; with none
    // being handled, this ends the program. Anything but an Error passes through unnamed.
    throw;
  } catch (Error& e) {
    e.NamingFile(path);
    // A bare throw keeps the same object, its derived type and the name just set; `throw e` would
    // cut an IoError down to an Error.
    throw;
  }
}

std::string ErrorText(int code) {
  switch (code) {
    case kFileNotFound:
      return "File not found";
    case kInvalidFilename:
      return "Invalid filename";
    case kTooManyOpenFiles:
      return "Too many open files";
    case kFileAccessDenied:
      return "File access denied";
    case kReadBeyondEnd:
      return "Read beyond end of file";
    case kDiskFull:
      return "Disk full";
    case kFileTooLarge:
      return "File too large: motion databases stop short of 2 GiB";
    case kNotRegularFile:
      return "Not a regular file";
    case kOutputIsDatabase:
      return "The output would replace the database itself";
    case kDatabaseChanged:
      return "The database changed while it was being read";
    case kOpenForWritingElsewhere:
      return "The file is open in another program, which may write to it";
    case kReplacementChanged:
      return "A replacement file changed while it was being read";
    case kStandardStreamClosed:
      return "The standard stream was closed when the program started";
    case kOutputChanged:
      return "The output became another file before it was written";
    case kOutputIsReplacement:
      return "The output would be written into a replacement file itself";
    case kOutputIsModFile:
      return "The output would be written over a file of a mod being applied";
    case kTemporaryRemovedElsewhere:
      return "Another run removed the temporary file this run was writing";
    case kNoMotionChosen:
      return "No motion is chosen";
    case kMotionOutOfRange:
      return "No motion has that index";
    case kMotionChosenTwice:
      return "A motion is chosen more than once";
    case kSpliceRefused:
      return "The splice was refused";
    case kModUnusable:
      return "The mod cannot be used";
    case kModFolderChanged:
      return "The mod folder changed while the new mod was written; it is left as it was, and no mod is written";
    case kInternalError:
      return "Internal error";
    default:
      // 100123 gives "Windows error 123", while 100005 and 101000 lie outside the range and read
      // "I/O error" with the whole number.
      if (code >= kWindowsErrorBase + kLibraryCodesBegin && code < kWindowsErrorBase + kLibraryCodesEnd)
        return "Windows error " + std::to_string(code - kWindowsErrorBase);
      return "I/O error " + std::to_string(code);
  }
}

std::string WithFullStop(std::string text) {
  // The cast makes bytes from 0x80 up, as in UTF-8 text, sort after '.' where char is signed too.
  // A final ')' sorts before it and gets no stop.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

std::string ErrorMessage(int code) { return WithFullStop(ErrorText(code)); }

std::string ErrorMessage(const IoError& error) {
  std::string message = ErrorMessage(error.code());
  if (!error.leftover().empty()) message += LeftoverSentence(error.leftover());
  if (error.outputIncomplete()) message += kIncompleteOutputSentence;
  return message;
}

std::string LeftoverSentence(const std::string& leftover) {
  return " The temporary file " + leftover + " could not be removed.";
}

}  // namespace motion
