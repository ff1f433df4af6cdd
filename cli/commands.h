// The commands of varkinet-cli. Each returns the process exit status.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct MotionChoice {
  std::optional<int64_t> index;
  std::optional<std::string> name;  // as `list` prints it
};

int ListCommand(const std::string& database, std::ostream& out, std::ostream& err);
int ReplaceCommand(const std::string& database, const MotionChoice& choice, const std::string& replacement,
                   std::ostream& err);
int InspectCommand(const std::string& database, std::ostream& out, std::ostream& err);

}  // namespace cli
