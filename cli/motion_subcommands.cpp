// The command line of list, inspect, extract and replace: the commands that
// read one motion database.
#include <charconv>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/subcommands.h"
#include "motion/engine/choice_rules.h"
#include "motion/file/standard_streams.h"

namespace cli {
namespace {

// Decimal digits only. CLI11's own integer conversion reads 010 as octal and
// 0x3 as hex, which would pick a motion other than the one meant.
std::optional<int64_t> ParseIndex(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  int64_t value = 0;
  if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc()) return std::nullopt;
  return value;
}

int64_t IndexOrThrow(const std::string& text) {
  std::optional<int64_t> position = ParseIndex(text);
  if (!position)
    throw CLI::ValidationError("--index", "\"" + text + "\" is not a motion index: decimal digits only, at most " +
                                              std::to_string(INT64_MAX));
  return *position;
}

// The database is read more than once, and checked by its name for changes
// before the output is kept: standard input can be neither.
void RequireDatabaseFile(const std::string& database) {
  if (database == motion::kStandardStreamPath)
    throw CLI::ValidationError("DATABASE", "must be a file; - (standard input) is taken only as a replacement");
}

// Adds --index N FILE and --name NAME FILE to `replace`. Each occurrence
// takes exactly two values and is appended to `replacements` as soon as it
// is parsed, which keeps the command-line order across both options.
// A position and a name that meet in one record are for the command to find:
// only it reads the names.
void AddReplacementOptions(CLI::App& replace, std::vector<Replacement>& replacements) {
  // Appends one pair, refusing a choice given before in the same words.
  auto append = [&replacements](MotionChoice choice, const std::string& file, const std::string& option,
                                const std::string& shown) {
    for (const Replacement& earlier : replacements) {
      if (earlier.motion.position == choice.position && earlier.motion.name == choice.name)
        throw CLI::ValidationError(option, motion::ChosenTwiceText(shown));
      // Standard input can be read only once.
      if (file == motion::kStandardStreamPath && earlier.file == motion::kStandardStreamPath)
        throw CLI::ValidationError(option, "- (standard input) is given as a replacement more than once");
    }
    replacements.push_back({std::move(choice), file});
  };
  auto byIndex = [append](const std::vector<std::string>& values) {
    const int64_t position = IndexOrThrow(values.at(0));
    append({.position = position, .name = {}}, values.at(1), "--index", std::to_string(position));
  };
  auto byName = [append](const std::vector<std::string>& values) {
    const std::string& name = values.at(0);
    append({.position = {}, .name = name}, values.at(1), "--name", "\"" + name + "\"");
  };
  replace
      .add_option_function<std::vector<std::string>>(
          "--index", byIndex,
          "Replace the motion at position N, from 0, in decimal, by the whole of FILE (- for standard input)")
      ->expected(2)
      ->allow_extra_args(false)
      ->trigger_on_parse()
      ->option_text("N FILE");
  replace
      .add_option_function<std::vector<std::string>>(
          "--name", byName,
          "Replace the motion named NAME, as list prints it or as list --json gives it (first match), by the whole "
          "of FILE")
      ->expected(2)
      ->allow_extra_args(false)
      ->trigger_on_parse()
      ->option_text("NAME FILE");
}

// What list and inspect both take.
struct ReadArguments {
  std::string database;
  bool json = false;
  OutputFormat format() const { return json ? OutputFormat::kJson : OutputFormat::kText; }
};

}  // namespace

Subcommand AddListCommand(CLI::App& app) {
  auto args = std::make_shared<ReadArguments>();
  auto* list = app.add_subcommand("list", "Print INDEX<TAB>NAME for every motion, in file order");
  list->add_option("DATABASE", args->database, "Motion database")->required();
  list->add_flag("--json", args->json, "Print a JSON array of {\"index\", \"name\"}");
  list->footer("Example:\n  varkinet-cli list motions.dat\n  varkinet-cli list --json motions.dat\n");
  return {list, [args] { RequireDatabaseFile(args->database); },
          [args](motion::FileSystem& system) {
            return ListCommand(args->database, std::cout, std::cerr, args->format(), system);
          }};
}

Subcommand AddInspectCommand(CLI::App& app) {
  auto args = std::make_shared<ReadArguments>();
  auto* inspect = app.add_subcommand("inspect", "Print the layout of the database as it is walked");
  inspect->add_option("DATABASE", args->database, "Motion database")->required();
  inspect->add_flag("--json", args->json, "Print the layout as one JSON object");
  inspect->footer("Example:\n  varkinet-cli inspect --json motions.dat\n");
  return {inspect, [args] { RequireDatabaseFile(args->database); },
          [args](motion::FileSystem& system) {
            return InspectCommand(args->database, std::cout, std::cerr, args->format(), system);
          }};
}

Subcommand AddExtractCommand(CLI::App& app) {
  struct Arguments {
    std::string database, position, name, output;
    CLI::Option* byIndex = nullptr;
    CLI::Option* byName = nullptr;
    MotionChoice choice;  // made by the check
  };
  auto args = std::make_shared<Arguments>();
  auto* extract = app.add_subcommand("extract", "Write the bytes of one motion record to OUTPUT");
  extract->add_option("DATABASE", args->database, "Motion database")->required();
  args->byIndex =
      extract->add_option("--index", args->position, "Position of the motion, from 0, in decimal")->type_name("N");
  args->byName = extract
                     ->add_option("--name", args->name,
                                  "Name of the motion, as list prints it or as list --json gives it (first match)")
                     ->type_name("NAME");
  args->byIndex->excludes(args->byName);
  args->byName->excludes(args->byIndex);
  extract->add_option("OUTPUT", args->output, "File to write the record to; - for standard output")->required();
  extract->footer(kRoundTrip);
  auto check = [args] {
    if (args->byIndex->count() + args->byName->count() != 1)
      throw CLI::RequiredError("exactly one of --index or --name");
    if (args->byIndex->count()) args->choice.position = IndexOrThrow(args->position);
    if (args->byName->count()) args->choice.name = args->name;
    // An empty path names no file.
    if (args->output.empty()) throw CLI::ValidationError("OUTPUT", "the path is empty");
    RequireDatabaseFile(args->database);
  };
  return {extract, check, [args](motion::FileSystem& system) {
            return ExtractCommand(args->database, args->choice, args->output, std::cerr, system);
          }};
}

Subcommand AddReplaceCommand(CLI::App& app) {
  struct Arguments {
    std::string database, output;
    CLI::Option* outputOption = nullptr;
    std::vector<Replacement> replacements;
    bool writePartialRecords = false;
  };
  auto args = std::make_shared<Arguments>();
  auto* replace =
      app.add_subcommand("replace",
                         "Write a new database (DATABASE_new unless --output) with the chosen motions replaced");
  replace->add_option("DATABASE", args->database, "Motion database")->required();
  args->outputOption =
      replace
          ->add_option("--output", args->output,
                       "Where to write the new database (default: DATABASE_new); - for standard output")
          ->type_name("PATH");
  AddReplacementOptions(*replace, args->replacements);
  replace->add_flag("--force", args->writePartialRecords,
                    "Write a replacement even where its own record layout gives another length than the file's, "
                    "which throws every later walk of the output off");
  replace->footer(kRoundTrip);
  auto check = [args] {
    if (args->replacements.empty()) throw CLI::RequiredError("at least one --index N FILE or --name NAME FILE");
    // An empty path names no file; it must not fall back to DATABASE_new.
    if (args->outputOption->count() && args->output.empty())
      throw CLI::ValidationError("--output", "the path is empty");
    RequireDatabaseFile(args->database);
  };
  return {replace, check, [args](motion::FileSystem& system) {
            const std::optional<std::string> output =
                args->outputOption->count() ? std::optional<std::string>(args->output) : std::nullopt;
            return ReplaceCommand(args->database, args->replacements, output, std::cerr, system,
                                  args->writePartialRecords);
          }};
}

}  // namespace cli
