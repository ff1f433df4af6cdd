#include "cli/mod_subcommands.h"

#include <iostream>
#include <nlohmann/json.hpp>
#include <utility>

#include "cli/commands.h"

namespace cli {
namespace {

constexpr const char* kModRoundTrip =
    "Example, sharing a mod:\n"
    "  varkinet-cli diff motions.dat motions_edited.dat --write-mod run-mod\n"
    "  (zip run-mod and share it; on another machine, unzipped:)\n"
    "  varkinet-cli apply motions.dat run-mod --output motions_modded.dat\n"
    "Several mods at once, checked first:\n"
    "  varkinet-cli apply --dry-run motions.dat run-mod jump-mod\n";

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

// A mod's text for people: what its reader accepts.
const CLI::Validator kModInfoText(
    [](std::string& text) -> std::string {
      if (text.size() > motion::mod::kMaxModInfoLength)
        return "is longer than " + std::to_string(motion::mod::kMaxModInfoLength) + " bytes";
      try {
        (void)nlohmann::json(text).dump();  // refuses what is not UTF-8, as JSON must be
      } catch (const nlohmann::json::type_error&) {
        return "is not valid UTF-8";
      }
      return "";
    },
    "TEXT");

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
  // What a mod says of itself, for people: only with --write-mod.
  const std::pair<const char*, std::string*> infoOptions[] = {
      {"--title", &modOptions_.info.title},
      {"--author", &modOptions_.info.author},
      {"--mod-version", &modOptions_.info.modVersion},
      {"--description", &modOptions_.info.description},
  };
  for (const auto& [name, field] : infoOptions)
    diff_->add_option(name, *field, std::string("The mod's ") + (name + 2) + ", written into mod.json")
        ->type_name("TEXT")
        ->needs(writeMod_)
        ->check(kModInfoText);
  diff_->add_flag("--with-base", modOptions_.withBase,
                  "Also store each base record (A's) in the mod, so that it can be undone")
      ->needs(writeMod_);
  diff_->footer(kModRoundTrip);

  apply_ = app.add_subcommand(
      "apply",
      "Write a new database (DATABASE_new unless --output) with mods applied in the order given; exit 0 when "
      "applied, 1 when refused, 3 when --skip-missing left a motion out, 2 on a usage error");
  apply_->add_option("DATABASE", database_, "Motion database")->required()->check(kFilePath);
  apply_->add_option("MOD_DIR", modFolders_, "Mod folders, each holding mod.json, applied in this order")
      ->required()
      ->check(kFilePath);
  output_ = apply_
                ->add_option("--output", outputPath_,
                             "Where to write the new database (default: DATABASE_new); - for standard output")
                ->type_name("PATH")
                ->check(kNonEmpty);
  apply_->add_flag("--force", applySettings_.force,
                   "Replace a motion even when it is neither the mod's base nor its new record");
  apply_->add_flag("--later-wins", applySettings_.laterWins,
                   "Where two mods change a motion and the later was not made on top of the earlier, let the "
                   "later's record stand");
  apply_->add_flag("--skip-missing", applySettings_.skipMissing,
                   "Apply what is in the database, leaving out the motions that are not (exit status 3)");
  apply_->add_flag("--dry-run", applySettings_.dryRun,
                   "Print what would happen to every motion, and write nothing; exit as the apply would");
  apply_->add_flag("--reverse", applySettings_.reverse,
                   "Undo the mods, each of which must keep the base records it was made from");
  apply_->add_flag("--json", json_, "Print the report as one JSON object");
  apply_->footer(kModRoundTrip);
}

std::optional<int> ModSubcommands::Run() {
  if (diff_->parsed())
    return DiffCommand(a_, b_, writeMod_->count() ? std::optional<std::string>(modFolder_) : std::nullopt,
                       std::cout, std::cerr, json_ ? OutputFormat::kJson : OutputFormat::kText,
                       motion::SystemFileSystem(), modOptions_);
  if (apply_->parsed()) {
    applySettings_.output = output_->count() ? std::optional<std::string>(outputPath_) : std::nullopt;
    applySettings_.format = json_ ? OutputFormat::kJson : OutputFormat::kText;
    return ApplyCommand(database_, modFolders_, applySettings_, std::cout, std::cerr);
  }
  return std::nullopt;
}

}  // namespace cli
