// varkinet-cli: list, inspect, extract and splice motion databases from a shell.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/guarded.h"
#include "cli/mod_subcommands.h"
#include "motion/engine/choice_rules.h"
#include "motion/file/standard_streams.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <windows.h>

#include "cli/utf8_output_buffer.h"
#include "motion/file/win32/text.h"
#endif

namespace {

constexpr const char* kRoundTrip =
    "Example, a round trip:\n"
    "  varkinet-cli list motions.dat\n"
    "  varkinet-cli extract motions.dat --name Run run.bin\n"
    "  (edit run.bin)\n"
    "  varkinet-cli replace motions.dat --name Run run.bin --index 0 walk.bin --output motions_edited.dat\n";

// Decimal digits only. CLI11's own integer conversion reads 010 as octal and
// 0x3 as hex, which would pick a motion other than the one meant.
std::optional<int64_t> ParseIndex(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  int64_t value = 0;
  if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc()) return std::nullopt;
  return value;
}

int64_t IndexOrThrow(const std::string& text) {
  std::optional<int64_t> index = ParseIndex(text);
  if (!index)
    throw CLI::ValidationError("--index", "\"" + text + "\" is not a motion index: decimal digits only, at most " +
                                              std::to_string(INT64_MAX));
  return *index;
}

// Adds --index N FILE and --name NAME FILE to `replace`. Each occurrence
// takes exactly two values and is appended to `replacements` as soon as it
// is parsed, which keeps the command-line order across both options.
// An index and a name that meet in one record are for the command to find:
// only it reads the names.
void AddReplacementOptions(CLI::App& replace, std::vector<cli::Replacement>& replacements) {
  // Appends one pair, refusing a choice given before in the same words.
  auto append = [&replacements](cli::MotionChoice choice, const std::string& file, const std::string& option,
                                const std::string& shown) {
    for (const cli::Replacement& earlier : replacements) {
      if (earlier.motion.index == choice.index && earlier.motion.name == choice.name)
        throw CLI::ValidationError(option, motion::ChosenTwiceText(shown));
      // Standard input can be read only once.
      if (file == motion::kStandardStreamPath && earlier.file == motion::kStandardStreamPath)
        throw CLI::ValidationError(option, "- (standard input) is given as a replacement more than once");
    }
    replacements.push_back({std::move(choice), file});
  };
  auto byIndex = [append](const std::vector<std::string>& values) {
    const int64_t index = IndexOrThrow(values.at(0));
    append({.index = index, .name = {}}, values.at(1), "--index", std::to_string(index));
  };
  auto byName = [append](const std::vector<std::string>& values) {
    const std::string& name = values.at(0);
    append({.index = {}, .name = name}, values.at(1), "--name", "\"" + name + "\"");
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

// Whether the standard streams are safe to go on with; the entry points
// ask before anything can open a file (see standard_streams.h).
bool StandardStreamsReady() {
  const std::error_code e = motion::OpenClosedStandardStreams();
  if (!e) return true;
  std::cerr << cli::kPrefix << "cannot open the null device in place of a closed standard stream: " << e.message()
            << '\n';
  return false;
}

// The program itself, with its arguments in UTF-8.
int Run(int argc, char** argv) {
  CLI::App app{"Lists the motions of a motion database, extracts one, and writes a new database with chosen "
               "motions replaced."};
  app.name("varkinet-cli");
  // Options start with a dash everywhere, so that /path is a path on Windows too.
  app.allow_windows_style_options(false);
  app.set_version_flag("--version", "varkinet-cli " VARKINET_VERSION);
  app.require_subcommand(1);
  app.footer(kRoundTrip);
  // Every line the program writes to stderr starts with its name, usage
  // errors too, so that a script's log says where each came from.
  app.failure_message([](const CLI::App*, const CLI::Error& e) {
    return std::string(cli::kPrefix) + e.what() + "\nRun varkinet-cli --help for more information.\n";
  });

  std::string database;
  bool json = false;

  auto* list = app.add_subcommand("list", "Print INDEX<TAB>NAME for every motion, in file order");
  list->add_option("DATABASE", database, "Motion database")->required();
  list->add_flag("--json", json, "Print a JSON array of {\"index\", \"name\"}");
  list->footer("Example:\n  varkinet-cli list motions.dat\n  varkinet-cli list --json motions.dat\n");

  auto* inspect = app.add_subcommand("inspect", "Print the layout of the database as it is walked");
  inspect->add_option("DATABASE", database, "Motion database")->required();
  inspect->add_flag("--json", json, "Print the layout as one JSON object");
  inspect->footer("Example:\n  varkinet-cli inspect --json motions.dat\n");

  std::string extractIndex, extractName, extractOutput;
  auto* extract = app.add_subcommand("extract", "Write the bytes of one motion record to OUTPUT");
  extract->add_option("DATABASE", database, "Motion database")->required();
  auto* extractByIndex =
      extract->add_option("--index", extractIndex, "Position of the motion, from 0, in decimal")->type_name("N");
  auto* extractByName =
      extract->add_option("--name", extractName,
                          "Name of the motion, as list prints it or as list --json gives it (first match)")
          ->type_name("NAME");
  extractByIndex->excludes(extractByName);
  extractByName->excludes(extractByIndex);
  extract->add_option("OUTPUT", extractOutput, "File to write the record to; - for standard output")->required();
  extract->footer(kRoundTrip);

  std::vector<cli::Replacement> replacements;
  std::string output;
  auto* replace = app.add_subcommand(
      "replace", "Write a new database (DATABASE_new unless --output) with the chosen motions replaced");
  replace->add_option("DATABASE", database, "Motion database")->required();
  auto* outputOption =
      replace->add_option("--output", output, "Where to write the new database (default: DATABASE_new); - for standard output")
          ->type_name("PATH");
  AddReplacementOptions(*replace, replacements);
  bool force = false;
  replace->add_flag("--force", force,
                    "Write a replacement even where its own record layout gives another length than the file's, "
                    "which throws every later walk of the output off");
  replace->footer(kRoundTrip);
  cli::ModSubcommands mods(app);

  // The command names, in the order of the help, from the commands themselves.
  std::vector<std::string> commandNames;
  for (const CLI::App* command : app.get_subcommands([](CLI::App*) { return true; }))
    commandNames.push_back(command->get_name());
  commandNames.push_back("help");
  std::string helpTopic;
  auto* help = app.add_subcommand("help", "Print this help, or that of COMMAND");
  help->add_option("COMMAND", helpTopic, "One of the commands above")->check(CLI::IsMember(commandNames));

  // A first word that names no command is most likely a typing slip:
  // named back, it is found at once.
  if (argc > 1 && argv[1][0] != '-' &&
      std::find(commandNames.begin(), commandNames.end(), argv[1]) == commandNames.end()) {
    std::cerr << cli::kPrefix << "unknown command '" << argv[1] << "'; the commands are ";
    for (size_t i = 0; i < commandNames.size(); ++i)
      std::cerr << (i == 0 ? "" : i + 1 == commandNames.size() ? " and " : ", ") << commandNames[i];
    std::cerr << '\n';
    return cli::kExitUsage;
  }

  cli::MotionChoice choice;
  try {
    app.parse(argc, argv);
    if (extract->parsed()) {
      if (extractByIndex->count() + extractByName->count() != 1)
        throw CLI::RequiredError("exactly one of --index or --name");
      if (extractByIndex->count()) choice.index = IndexOrThrow(extractIndex);
      if (extractByName->count()) choice.name = extractName;
    }
    if (replace->parsed() && replacements.empty())
      throw CLI::RequiredError("at least one --index N FILE or --name NAME FILE");
    // An empty path names no file; it must not fall back to DATABASE_new.
    if (extract->parsed() && extractOutput.empty()) throw CLI::ValidationError("OUTPUT", "the path is empty");
    if (replace->parsed() && outputOption->count() && output.empty())
      throw CLI::ValidationError("--output", "the path is empty");
    // The database is read more than once, and checked by its name for
    // changes before the output is kept: standard input can be neither.
    if (database == motion::kStandardStreamPath)
      throw CLI::ValidationError("DATABASE", "must be a file; - (standard input) is taken only as a replacement");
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

  if (help->parsed()) {
    // As --help prints them; the app's own help() would show that of `help`.
    std::cout << (helpTopic.empty() ? app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal)
                                    : app.get_subcommand(helpTopic)->help(app.get_name()));
    return cli::FlushOutput(std::cout, std::cerr);
  }
  const cli::OutputFormat format = json ? cli::OutputFormat::kJson : cli::OutputFormat::kText;
  if (list->parsed()) return cli::ListCommand(database, std::cout, std::cerr, format);
  if (inspect->parsed()) return cli::InspectCommand(database, std::cout, std::cerr, format);
  if (extract->parsed()) return cli::ExtractCommand(database, choice, extractOutput, std::cerr);
  if (const std::optional<int> status = mods.Run()) return *status;
  return cli::ReplaceCommand(database, replacements,
                             outputOption->count() ? std::optional<std::string>(output) : std::nullopt, std::cerr,
                             motion::SystemFileSystem(), force);
}

}  // namespace

#ifdef _WIN32
namespace {

// Writes all of `data` to standard output. On failure, errno says why, as
// the C runtime's write would, for the line that reports it.
bool WriteStandardOutput(const char* data, size_t size) {
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  while (size > 0) {
    DWORD put = 0;
    if (!::WriteFile(out, data, static_cast<DWORD>(std::min<size_t>(size, DWORD{1} << 30)), &put, nullptr) ||
        put == 0) {
      const DWORD error = ::GetLastError();
      errno = error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA                ? EPIPE
              : error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? ENOSPC
                                                                               : EIO;
      return false;
    }
    data += put;
    size -= put;
  }
  return true;
}

// The console shows our UTF-8 as UTF-8 while we print, and what it showed
// before once we are done. Output is binary, so lines end in \n as on
// Linux and a pipe gets exactly the bytes the Linux program writes.
class Utf8Console {
 public:
  Utf8Console() : previous_(::GetConsoleOutputCP()), output_(WriteStandardOutput, size_t{1} << 16) {
    ::SetConsoleOutputCP(CP_UTF8);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // The C runtime writes a console's output byte by byte, which the
    // console shows as two marks of a bad sequence, and under Wine it wrote
    // a file line by line even when told to buffer. Standard output goes
    // through a buffer of our own, in writes of whole characters; standard
    // error, a line at a time, stays with the runtime, buffered. std::cerr
    // is tied to std::cout, so an error line still follows the output
    // before it.
    standardOutput_ = std::cout.rdbuf(&output_);
    std::setvbuf(stderr, nullptr, _IOFBF, size_t{1} << 12);
  }
  ~Utf8Console() {
    std::cout.flush();
    std::cout.rdbuf(standardOutput_);
    std::cerr.flush();
    if (previous_ != 0) ::SetConsoleOutputCP(previous_);
  }
  Utf8Console(const Utf8Console&) = delete;
  Utf8Console& operator=(const Utf8Console&) = delete;

 private:
  UINT previous_;
  cli::Utf8OutputBuffer output_;
  std::streambuf* standardOutput_ = nullptr;
};

}  // namespace

int wmain(int argc, wchar_t** wideArgv) {
  if (!StandardStreamsReady()) return cli::kExitFailure;
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(motion::WideToUtf8(wideArgv[i]));
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  Utf8Console console;
  return Run(argc, argv.data());
}
#else
int main(int argc, char** argv) {
  if (!StandardStreamsReady()) return cli::kExitFailure;
  return Run(argc, argv);
}
#endif
