// The policy both file layers follow to give something a fresh hidden name:
// a name is drawn, the platform's exclusive primitive tried on it, and a
// name found taken (by another run, or by a sweep between two steps) is
// drawn again, a bounded number of times. The halves keep only the
// primitive.
#pragma once

#include <string>
#include <system_error>

namespace motion {

// How one try under a fresh name went.
enum class FreshNameTry { kDone, kTaken, kFailed };

inline constexpr int kFreshNameAttempts = 100;

// Calls `attempt(name, &error)` with names from `draw()` until it is done
// or fails; a name it finds taken is drawn again, at most
// kFreshNameAttempts times, after which std::errc::file_exists is
// reported. The name done with is put in `*name` when it is not null.
template <typename Draw, typename Attempt>
[[nodiscard]] std::error_code TryUnderFreshName(Draw draw, Attempt attempt, std::string* name = nullptr) {
  for (int i = 0; i < kFreshNameAttempts; ++i) {
    const std::string drawn = draw();
    std::error_code error;
    switch (attempt(drawn, &error)) {
      case FreshNameTry::kDone:
        if (name) *name = drawn;
        return {};
      case FreshNameTry::kFailed:
        return error;
      case FreshNameTry::kTaken:
        break;
    }
  }
  return std::make_error_code(std::errc::file_exists);
}

// The folder part of `path`, its separator included ("" for a bare name),
// and its last name, as both platforms' separators split them.
[[nodiscard]] std::string FolderPrefixOf(const std::string& path);
[[nodiscard]] std::string LastNameOf(const std::string& path);

}  // namespace motion
