// I/O errors: a numeric code, and the one place that turns a code into text.
#pragma once

#include <stdexcept>
#include <string>

namespace motion {

// Codes as the user sees them. Codes below 1000 keep the meanings of the
// classic runtime; a system error with no listed meaning is reported as
// 1000 + errno so that its text never names a cause that did not happen.
enum ErrorCode : int {
  kCloseFailed = 1,
  kFileNotFound = 2,
  kInvalidFilename = 3,
  kTooManyOpenFiles = 4,
  kFileAccessDenied = 5,
  kReadBeyondEnd = 100,
  kDiskFull = 101,
  kFileNotOpen = 103,
  kInvalidNumericInput = 106,
  kFileTooLarge = 200,
  kNotRegularFile = 201,
  kUnableToInsertLine = 202,
  kSystemErrorBase = 1000,
};

class IoError : public std::runtime_error {
 public:
  explicit IoError(int code);
  // The same error, after which the temporary file at `leftover` could not
  // be removed: the user must learn that it is still there.
  IoError(int code, std::string leftover);
  int code() const { return code_; }
  const std::string& leftover() const { return leftover_; }

 private:
  int code_;
  std::string leftover_;
};

// The code under which a failed system call with this errno is reported.
int ErrorCodeFromErrno(int errnoValue);

// The bare text of a code: "Read beyond end of file", "I/O error 1005".
std::string ErrorText(int code);

// The text an error box or a command line shows: the bare text followed by a
// full stop when its last character sorts after '.', as the classic runtime did.
std::string ErrorMessage(int code);
// The message of an error, followed by a sentence naming its leftover
// temporary file when there is one.
std::string ErrorMessage(const IoError& error);

}  // namespace motion
