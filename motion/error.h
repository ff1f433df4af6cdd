// The library's errors: one base class with a numeric code, and the one
// place that turns a code into text.
#pragma once

#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace motion {

// Codes as the user sees them. Codes below 1000 keep the meanings of the
// classic runtime; on POSIX a system error with no listed meaning is reported
// as 1000 + errno so that its text never names a cause that did not happen.
// On Windows the system's own error number is the code (2 to 5 are the
// classic ones), but for a full disk and for the numbers the library keeps
// for itself (see kLibraryCodesBegin).
enum ErrorCode : int {
  kFileNotFound = 2,
  kInvalidFilename = 3,
  kTooManyOpenFiles = 4,
  kFileAccessDenied = 5,
  kReadBeyondEnd = 100,
  kDiskFull = 101,
  kFileNotOpen = 103,
  kFileTooLarge = 200,
  kNotRegularFile = 201,
  kOutputIsDatabase = 203,
  kDatabaseChanged = 204,
  kOpenForWritingElsewhere = 210,
  kReplacementChanged = 211,
  kStandardStreamClosed = 212,
  kOutputChanged = 213,
  kOutputIsReplacement = 214,
  // An output that is a file of a mod being applied (see mod/apply.h).
  kOutputIsModFile = 215,
  kTemporaryRemovedElsewhere = 220,
  // The choices of one splice (see engine/choice_rules.h).
  kNoMotionChosen = 230,
  kMotionOutOfRange = 231,
  kMotionChosenTwice = 232,
  // A plan check (see engine/splice.h) refused the splice.
  kSpliceRefused = 233,
  // A mod folder or its JSON that cannot be used (see mod/mod_folder.h).
  kModUnusable = 240,
  // The folder --write-mod replaces became another, or came to hold more,
  // while the new mod was written: it is put back as it was.
  kModFolderChanged = 245,
  // The library broke a rule of its own, or failed in a way it does not
  // expect: a fault to report, never the input's.
  kInternalError = 250,
  kSystemErrorBase = 1000,
  // The codes from 100 to 999 are the library's, those in use and those to
  // come. A Windows error number among them is shown as kWindowsErrorBase +
  // the number, "Windows error N": a range above both 1000 + errno and
  // Windows' error numbers, which fit in 16 bits.
  kLibraryCodesBegin = 100,
  kLibraryCodesEnd = 1000,
  kWindowsErrorBase = 100000,
};

// Everything the library raises. `what()` is the text without the file; the
// file the error is about, a temporary that could not be removed and an
// output left incomplete travel beside it, set when the error is built.
class Error : public std::runtime_error {
 public:
  Error(int code, const std::string& text, std::string leftover = {}, bool outputIncomplete = false);
  [[nodiscard]] int code() const { return code_; }
  // A temporary file that could not be removed after the failure: the user
  // must learn that it is still there.
  [[nodiscard]] const std::string& leftover() const { return leftover_; }
  // An output written through in place (a stream, a device) has only part of
  // its bytes: the user must not take it for whole.
  [[nodiscard]] bool outputIncomplete() const { return outputIncomplete_; }
  // The file the error is about, as the caller named it; "" when none is
  // known. Not part of the message: a command line puts it in front.
  [[nodiscard]] const std::string& path() const { return path_; }
  // Names `path` as the file, unless one is named already: the innermost
  // layer that knows the file is the one that is right.
  Error& NamingFile(const std::string& path);

 private:
  int code_;
  std::string leftover_;
  bool outputIncomplete_;
  std::string path_;
};

// A failure of a file or of its bytes, whose text is its code's (ErrorText).
class IoError : public Error {
 public:
  explicit IoError(int code);
  IoError(int code, std::string leftover, bool outputIncomplete = false);
  IoError& NamingFile(const std::string& path) {
    Error::NamingFile(path);
    return *this;
  }
};

// For a catch block: raises the error being handled again, naming `path`
// as its file when it is a library error that names none yet.
[[noreturn]] void RethrowNamingFile(const std::string& path);

// The code under which a failure the file layer reported is shown. Each
// platform's file layer defines it for its own error numbers.
[[nodiscard]] int ErrorCodeFromSystem(const std::error_code& error);
// The one way a failure the file layer reported becomes an error, with the
// temporary it left and whether an output written through stopped short.
[[nodiscard]] inline IoError SystemError(const std::error_code& error, std::string leftover = {},
                                         bool outputIncomplete = false) {
  return IoError(ErrorCodeFromSystem(error), std::move(leftover), outputIncomplete);
}

// A failure the file layer finds itself, carried as one of the codes above
// rather than as a platform's number; ErrorCodeFromSystem gives it back.
[[nodiscard]] std::error_code LibraryErrorCode(ErrorCode code);
[[nodiscard]] bool IsLibraryErrorCode(const std::error_code& error);

// The bare text of a code: "Read beyond end of file", "I/O error 1005",
// "Windows error 123".
[[nodiscard]] std::string ErrorText(int code);

// A text as an error box or a command line shows it: followed by a full stop
// when its last character sorts after '.', as the classic runtime did. Every
// error text shown passes through here, whatever raised it.
[[nodiscard]] std::string WithFullStop(std::string text);
// The text an error box or a command line shows for a code: its bare text
// with the full stop.
[[nodiscard]] std::string ErrorMessage(int code);
// The message of an error, followed by a sentence naming its leftover
// temporary file when there is one, and one saying that the output is
// incomplete when it is.
[[nodiscard]] std::string ErrorMessage(const IoError& error);
// The sentence that names a temporary file which could not be removed.
[[nodiscard]] std::string LeftoverSentence(const std::string& leftover);
// The sentence that says an output written through in place stopped short.
inline constexpr const char* kIncompleteOutputSentence = " The output is incomplete.";

}  // namespace motion
