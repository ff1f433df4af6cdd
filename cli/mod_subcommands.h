// The command line of `diff` and `apply`, kept apart from main.cpp.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"

#include "motion/mod/mod_folder.h"

namespace cli {

class ModSubcommands {
 public:
  // Adds `diff` and `apply` to `app`.
  explicit ModSubcommands(CLI::App& app);
  // After parsing: the exit status of the chosen one, or nothing when neither was chosen.
  std::optional<int> Run();

 private:
  CLI::App* diff_ = nullptr;
  CLI::App* apply_ = nullptr;
  CLI::Option* writeMod_ = nullptr;
  CLI::Option* output_ = nullptr;
  std::string a_, b_, modFolder_, database_, outputPath_;
  motion::mod::WriteModOptions modOptions_;
  std::vector<std::string> modFolders_;
  bool json_ = false;
  ApplySettings applySettings_;
};

}  // namespace cli
