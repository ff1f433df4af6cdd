// The commands of varkinet-cli. Each returns the process exit status.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct MotionChoice {
  std::optional<int64_t> index;
  std::optional<std::string> name;  // as `list` prints it
};

// One motion to replace and the file whose whole content takes its place.
struct Replacement {
  MotionChoice motion;
  std::string file;
};

enum class OutputFormat { kText, kJson };

int ListCommand(const std::string& database, std::ostream& out, std::ostream& err,
                OutputFormat format = OutputFormat::kText);
int InspectCommand(const std::string& database, std::ostream& out, std::ostream& err,
                   OutputFormat format = OutputFormat::kText);
// Writes `output` (DATABASE_new when not given) with every chosen motion
// replaced, in one pass.
int ReplaceCommand(const std::string& database, const std::vector<Replacement>& replacements,
                   const std::optional<std::string>& output, std::ostream& err);
// Writes the bytes of one motion record, as walked, to `output`.
int ExtractCommand(const std::string& database, const MotionChoice& choice, const std::string& output,
                   std::ostream& err);

}  // namespace cli
