// The command line of diff and apply: the commands that make and use mods.
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/commands.h"
#include "cli/subcommands.h"
#include "motion/mod/mod_folder.h"

namespace cli {
namespace {

// Footer for the help of both diff and apply: the folder that the first writes is the one the
// second takes.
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
      // CLI11 reads the returned text as the error message, and an empty text as acceptance.
      if (path.empty()) return "the path is empty";
      if (path == "-") return "must be a file, not - (standard input)";
      return "";
    },
    "PATH");

// Unlike kFilePath, this lets - through, which --output takes as standard output.
const CLI::Validator kNonEmpty([](std::string& path) -> std::string { return path.empty() ? "the path is empty" : ""; },
                               "PATH");

// A mod's text for people: what its reader accepts.
const CLI::Validator kModInfoText(
    [](std::string& text) -> std::string {
      // size() counts bytes, so a letter that takes two in UTF-8 counts twice; a text of exactly
      // the maximum passes.
      if (text.size() > motion::mod::kMaxModInfoLength)
        return "is longer than " + std::to_string(motion::mod::kMaxModInfoLength) + " bytes";
      // Building the value does not look at the bytes; it is dump(), strict by default, that
      // throws type_error on a bad sequence. The dumped text itself is thrown away.
      try {
        (void)nlohmann::json(text).dump();  // refuses what is not UTF-8, as JSON must be
      } catch (const nlohmann::json::type_error&) {
        return "is not valid UTF-8";
      }
      return "";
    },
    "TEXT");

}  // namespace

// Parsing fills the shared Arguments through the references registered here, and the returned run
// step turns them into a DiffCommand call once main has parsed the command line.
Subcommand AddDiffCommand(CLI::App& app) {
  struct Arguments {
    std::string a, b, modFolder;
    CLI::Option* writeMod = nullptr;
    motion::mod::WriteModOptions modOptions;
    bool json = false;
  };
  // The options keep references to these fields and are parsed after this function has returned,
  // so the arguments live on the heap; the run step's copy of the pointer keeps them alive.
  auto args = std::make_shared<Arguments>();
  auto* diff = app.add_subcommand(
      "diff", "Compare two databases motion by motion; exit 0 when they agree, 1 when they differ, 2 on trouble");
  diff->add_option("A", args->a, "The database as it was")->required()->check(kFilePath);
  diff->add_option("B", args->b, "The database as it is now")->required()->check(kFilePath);
  diff->add_flag("--json", args->json,
                 "Print {\"changed\", \"only_in_a\", \"only_in_b\"} and whether each other part differs as JSON");
  // Must be registered before the options below, which name it in needs(); the run step also asks
  // it whether a folder was given.
  args->writeMod = diff->add_option("--write-mod", args->modFolder,
                                    "Write the records that changed from A to B into the mod folder DIR; "
                                    "with none changed, write nothing and exit 1")
                       ->type_name("DIR")
                       ->check(kNonEmpty);
  // What a mod says of itself, for people: only with --write-mod.
  const std::pair<const char*, std::string*> infoOptions[] = {
      {"--title", &args->modOptions.info.title},
      {"--author", &args->modOptions.info.author},
      {"--mod-version", &args->modOptions.info.modVersion},
      {"--description", &args->modOptions.info.description},
  };
  // name + 2 skips the two dashes, so --title is described as "The mod's title". The table may go
  // at return, as each field pointer leads into the shared arguments.
  for (const auto& [name, field] : infoOptions)
    diff->add_option(name, *field, std::string("The mod's ") + (name + 2) + ", written into mod.json")
        ->type_name("TEXT")
        ->needs(args->writeMod)
        ->check(kModInfoText);
  // Without --write-mod, needs() makes this a parse error, for which main returns kExitUsage, the
  // same 2 that diff returns on trouble.
  diff->add_flag("--with-base", args->modOptions.withBase,
                 "Also store each base record (A's) in the mod, so that it can be undone")
      ->needs(args->writeMod);
  diff->footer(kModRoundTrip);
  // The nullptr means there is no check step: main goes straight from parsing to this function.
  return {diff, nullptr, [args](motion::FileSystem& system) {
            // An absent option leaves modFolder an empty string, so count() decides; nullopt makes
            // DiffCommand compare without writing a mod.
            const std::optional<std::string> modFolder =
                args->writeMod->count() ? std::optional<std::string>(args->modFolder) : std::nullopt;
            return DiffCommand(args->a, args->b, modFolder, std::cout, std::cerr,
                               args->json ? OutputFormat::kJson : OutputFormat::kText, system, args->modOptions);
          }};
}

// Works as AddDiffCommand does, except that most flags go straight into ApplySettings, and the run
// step fills in the output and format.
Subcommand AddApplyCommand(CLI::App& app) {
  struct Arguments {
    std::string database, output;
    std::vector<std::string> modFolders;
    CLI::Option* outputOption = nullptr;
    bool json = false;
    ApplySettings settings;
  };
  auto args = std::make_shared<Arguments>();
  auto* apply = app.add_subcommand(
      "apply",
      "Write a new database (DATABASE_new unless --output) with mods applied in the order given; exit 0 when "
      "applied, 1 when refused, 3 when --skip-missing left a motion out, 2 on a usage error");
  apply->add_option("DATABASE", args->database, "Motion database")->required()->check(kFilePath);
  // Takes every positional after the first, so "motions.dat run-mod jump-mod" gives the database
  // motions.dat and the mods run-mod, jump-mod. The check runs on each folder, and at least one is
  // required.
  apply->add_option("MOD_DIR", args->modFolders, "Mod folders, each holding mod.json, applied in this order")
      ->required()
      ->check(kFilePath);
  args->outputOption = apply
                           ->add_option("--output", args->output,
                                        "Where to write the new database (default: DATABASE_new); - for standard "
                                        "output")
                           ->type_name("PATH")
                           ->check(kNonEmpty);
  apply->add_flag("--force", args->settings.replaceConflicts,
                  "Replace a motion even when it is neither the mod's base nor its new record");
  // Kept in a variable because --reverse, registered below, has to name it in excludes().
  CLI::Option* laterWins =
      apply->add_flag("--later-wins", args->settings.laterWins,
                      "Where two mods change a motion and the later was not made on top of the earlier, let the "
                      "later's record stand");
  apply->add_flag("--skip-missing", args->settings.skipMissing,
                  "Apply what is in the database, leaving out the motions that are not (exit status 3)");
  apply->add_flag("--dry-run", args->settings.dryRun,
                  "Print what would happen to every motion, and write nothing; exit as the apply would");
  // CLI11 makes an exclusion hold both ways, so the pair is refused whichever comes first, as a
  // parse error that main ends with kExitUsage.
  apply
      ->add_flag("--reverse", args->settings.reverse,
                 "Undo the mods, given as they were applied: the last is undone first; each must keep the base "
                 "records it was made from")
      ->excludes(laterWins);
  apply->add_flag("--json", args->json, "Print the report as one JSON object");
  apply->footer(kModRoundTrip);
  return {apply, nullptr, [args](motion::FileSystem& system) {
            // A copy, so that the parsed arguments stay as they were while the two remaining
            // fields are set.
            ApplySettings settings = args->settings;
            // ApplyCommand falls back to DATABASE_new only on nullopt, so an option not given must
            // not arrive as an empty path.
            settings.output = args->outputOption->count() ? std::optional<std::string>(args->output) : std::nullopt;
            settings.format = args->json ? OutputFormat::kJson : OutputFormat::kText;
            return ApplyCommand(args->database, args->modFolders, settings, std::cout, std::cerr, system);
          }};
}

}  // namespace cli
