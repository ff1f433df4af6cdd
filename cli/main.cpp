// varkinet-cli: list, inspect and splice motion databases from a shell.
#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>

#include "cli/commands.h"

namespace {

// Decimal digits only. CLI11's own integer conversion reads 010 as octal and
// 0x3 as hex, which would pick a motion other than the one meant.
std::optional<int64_t> ParseIndex(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  int64_t value = 0;
  if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc()) return std::nullopt;
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Lists the motions of a motion database and writes DATABASE_new with one motion replaced."};
  app.name("varkinet-cli");
  app.set_version_flag("--version", "varkinet-cli 1.0");
  app.require_subcommand(1);

  std::string database;
  std::string replacement;
  cli::MotionChoice choice;
  std::string index;
  std::string name;

  auto* list = app.add_subcommand("list", "Print INDEX<TAB>NAME for every motion, in file order");
  list->add_option("DATABASE", database, "Motion database")->required();

  auto* inspect = app.add_subcommand("inspect", "Print the layout of the database as it is walked");
  inspect->add_option("DATABASE", database, "Motion database")->required();

  auto* replace = app.add_subcommand("replace", "Write DATABASE_new with one motion replaced by REPLACEMENT");
  replace->add_option("DATABASE", database, "Motion database")->required();
  auto* byIndex = replace->add_option("--index", index, "Position of the motion, from 0, in decimal")->type_name("N");
  auto* byName = replace->add_option("--name", name, "Name of the motion, as list prints it (first match)");
  byIndex->excludes(byName);
  byName->excludes(byIndex);
  replace->add_option("REPLACEMENT", replacement, "File whose whole content takes the motion's place")
      ->required();

  try {
    app.parse(argc, argv);
    if (replace->parsed() && byIndex->count() + byName->count() != 1)
      throw CLI::RequiredError("exactly one of --index or --name");
    if (byIndex->count()) {
      choice.index = ParseIndex(index);
      if (!choice.index)
        throw CLI::ValidationError("--index", "\"" + index + "\" is not a motion index: decimal digits only, at most " +
                                                  std::to_string(INT64_MAX));
    }
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return cli::kExitUsage;
  }

  if (list->parsed()) return cli::ListCommand(database, std::cout, std::cerr);
  if (inspect->parsed()) return cli::InspectCommand(database, std::cout, std::cerr);
  if (byName->count()) choice.name = name;
  return cli::ReplaceCommand(database, {{choice, replacement}}, std::nullopt, std::cerr);
}
