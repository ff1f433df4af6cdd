#include "cli/mod_subcommands.h"

#include <iostream>

#include "cli/commands.h"

namespace cli {
namespace {

constexpr const char* kModRoundTrip =
    "Example, sharing a mod:\n"
    "  varkinet-cli diff motions.dat motions_edited.dat --write-mod run-mod\n"
    "  (zip run-mod and share it; on another machine, unzipped:)\n"
    "  varkinet-cli apply motions.dat run-mod --output motions_modded.dat\n";

// A database or a mod is read more than once: standard input will not do,
// and an empty path names nothing.
const CLI::Validator kFilePath(
    [](std::string& path) -> std::string {
      if (path.empty()) return "the path is empty";
      if (path == "-") return "must be a file, not - (standard input)";
      return "";
    },
    "PATH");

const CLI::Validator kNonEmpty([](std::string& path) -> std::string { return path.empty() ? "the path is empty" : ""; },
                               "PATH");

}  // namespace

ModSubcommands::ModSubcommands(CLI::App& app) {
  diff_ = app.add_subcommand("diff", "Compare two databases motion by motion; exit 0 when they agree, 1 when they differ, 2 on trouble");
  diff_->add_option("A", a_, "The database as it was")->required()->check(kFilePath);
  diff_->add_option("B", b_, "The database as it is now")->required()->check(kFilePath);
  diff_->add_flag("--json", json_,
                  "Print {\"changed\", \"only_in_a\", \"only_in_b\"} and whether each other part differs as JSON");
  writeMod_ = diff_->add_option("--write-mod", modFolder_,
                                "Write the records that changed from A to B into the mod folder DIR; "
                                "with none changed, write nothing and exit 1")
                  ->type_name("DIR")
                  ->check(kNonEmpty);
  diff_->footer(kModRoundTrip);

  apply_ = app.add_subcommand("apply", "Write a new database (DATABASE_new unless --output) with a mod applied");
  apply_->add_option("DATABASE", database_, "Motion database")->required()->check(kFilePath);
  apply_->add_option("MOD_DIR", modFolder_, "The mod folder, holding mod.json")->required()->check(kFilePath);
  output_ = apply_
                ->add_option("--output", outputPath_,
                             "Where to write the new database (default: DATABASE_new); - for standard output")
                ->type_name("PATH")
                ->check(kNonEmpty);
  apply_->add_flag("--force", force_, "Replace a motion even when it is neither the mod's base nor its new record");
  apply_->footer(kModRoundTrip);
}

std::optional<int> ModSubcommands::Run() {
  if (diff_->parsed())
    return DiffCommand(a_, b_, writeMod_->count() ? std::optional<std::string>(modFolder_) : std::nullopt,
                       std::cout, std::cerr, json_ ? OutputFormat::kJson : OutputFormat::kText);
  if (apply_->parsed())
    return ApplyCommand(database_, modFolder_,
                        output_->count() ? std::optional<std::string>(outputPath_) : std::nullopt, force_,
                        std::cout, std::cerr);
  return std::nullopt;
}

}  // namespace cli
