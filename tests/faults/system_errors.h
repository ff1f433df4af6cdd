// The system's own error numbers for the failures the tests inject, and the
// few file tricks the fault tests need that each system does its own way.
#pragma once

#include <string>

namespace faults {

struct SystemErrors {
  int notFound;
  int accessDenied;
  int noSpace;
  int ioError;                 // a device failure with no meaning of its own
  const char* ioErrorMessage;  // how that one reads
};
extern const SystemErrors kSystemErrors;

// A name for an error number, for test traces.
std::string ErrorName(int value);

// Whether removing a temporary can fail at all. Windows removes it itself
// when it is closed (and a file marked so cannot be opened to keep it).
bool RemovalCanFail();

// Gives the temporary `name` the second name `aside`, so that it outlives
// its removal, as when a removal fails. False where this cannot be done:
// on Windows the system removes the temporary itself when it is closed.
bool LinkAside(const std::string& name, const std::string& aside);
// Moves `aside` back to `name`.
void MoveBack(const std::string& aside, const std::string& name);

}  // namespace faults
