// The commands of varkinet-cli as its driver sees them: each adds its own
// subcommand with its options, and hands back what to check and what to run
// once the command line is parsed.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>

#include "motion/file/file_system.h"

namespace cli {

inline constexpr const char* kRoundTrip =
    "Example, a round trip:\n"
    "  varkinet-cli list motions.dat\n"
    "  varkinet-cli extract motions.dat --name Run run.bin\n"
    "  varkinet-cli extract motions.dat --name Walk walk.bin\n"
    "  (edit run.bin and walk.bin)\n"
    "  varkinet-cli replace motions.dat --name Run run.bin --index 0 walk.bin --output motions_edited.dat\n";

struct Subcommand {
  CLI::App* app = nullptr;
  // Once parsing has chosen this command: throws a CLI::ParseError for what
  // CLI11 cannot refuse by itself, such as an option that needs another.
  // Empty when CLI11's own checks are all there is.
  std::function<void()> check;
  // The command's work over `system`; returns the process exit status.
  std::function<int(motion::FileSystem& system)> run;
};

// In the order they are added, which is the order of the help.
Subcommand AddListCommand(CLI::App& app);
Subcommand AddInspectCommand(CLI::App& app);
Subcommand AddExtractCommand(CLI::App& app);
Subcommand AddReplaceCommand(CLI::App& app);
Subcommand AddDiffCommand(CLI::App& app);
Subcommand AddApplyCommand(CLI::App& app);

}  // namespace cli
