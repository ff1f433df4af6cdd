// varkinet-cli: list, inspect and splice motion databases from a shell.
#include <CLI/CLI.hpp>
#include <iostream>

#include "cli/commands.h"

int main(int argc, char** argv) {
  CLI::App app{"Lists the motions of a motion database and writes DATABASE_new with one motion replaced."};
  app.name("varkinet-cli");
  app.set_version_flag("--version", "varkinet-cli 1.0");
  app.require_subcommand(1);

  std::string database;
  std::string replacement;
  cli::MotionChoice choice;
  int64_t index = 0;
  std::string name;

  auto* list = app.add_subcommand("list", "Print INDEX<TAB>NAME for every motion, in file order");
  list->add_option("DATABASE", database, "Motion database")->required();

  auto* inspect = app.add_subcommand("inspect", "Print the layout of the database as it is walked");
  inspect->add_option("DATABASE", database, "Motion database")->required();

  auto* replace = app.add_subcommand("replace", "Write DATABASE_new with one motion replaced by REPLACEMENT");
  replace->add_option("DATABASE", database, "Motion database")->required();
  auto* byIndex = replace->add_option("--index", index, "Position of the motion, from 0");
  auto* byName = replace->add_option("--name", name, "Name of the motion, as list prints it (first match)");
  byIndex->excludes(byName);
  byName->excludes(byIndex);
  replace->add_option("REPLACEMENT", replacement, "File whose whole content takes the motion's place")
      ->required();

  try {
    app.parse(argc, argv);
    if (replace->parsed() && byIndex->count() + byName->count() != 1)
      throw CLI::RequiredError("exactly one of --index or --name");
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
  if (byIndex->count()) choice.index = index;
  if (byName->count()) choice.name = name;
  return cli::ReplaceCommand(database, choice, replacement, std::cerr);
}
