// varkinet-cli: list, inspect, extract and splice motion databases from a shell.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/guarded.h"
#include "cli/subcommands.h"
#include "motion/file/file_system.h"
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

// Whether the standard streams are safe to go on with; the entry points
// ask before anything can open a file (see standard_streams.h).
bool StandardStreamsReady() {
  const std::error_code e = motion::OpenClosedStandardStreams();
  if (!e) return true;
  std::cerr << cli::kPrefix << "cannot open the null device in place of a closed standard stream: " << e.message()
            << '\n';
  return false;
}

// `help [COMMAND]`: prints the help of the program or of one of `commandNames`.
cli::Subcommand AddHelpCommand(CLI::App& app, const std::vector<std::string>& commandNames) {
  auto topic = std::make_shared<std::string>();
  auto* help = app.add_subcommand("help", "Print this help, or that of COMMAND");
  help->add_option("COMMAND", *topic, "One of the commands above")->check(CLI::IsMember(commandNames));
  return {help, nullptr, [&app, topic](motion::FileSystem&) {
            // As --help prints them; the app's own help() would show that of `help`.
            std::cout << (topic->empty()
                              ? app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal)
                              : app.get_subcommand(*topic)->help(app.get_name()));
            return cli::FlushOutput(std::cout, std::cerr);
          }};
}

// A first word that names no command is most likely a typing slip: named
// back, it is found at once. Returns whether it was refused so.
bool RefusedAsUnknown(int argc, char** argv, const std::vector<std::string>& commandNames) {
  if (argc <= 1 || argv[1][0] == '-' ||
      std::find(commandNames.begin(), commandNames.end(), argv[1]) != commandNames.end())
    return false;
  std::cerr << cli::kPrefix << "unknown command '" << argv[1] << "'; the commands are ";
  for (size_t i = 0; i < commandNames.size(); ++i)
    std::cerr << (i == 0 ? "" : i + 1 == commandNames.size() ? " and " : ", ") << commandNames[i];
  std::cerr << '\n';
  return true;
}

// The program itself, with its arguments in UTF-8.
int Run(int argc, char** argv) {
  motion::FileSystem& system = motion::SystemFileSystem();
  CLI::App app{
      "Lists the motions of a motion database, extracts one, and writes a new database with chosen "
      "motions replaced."};
  app.name("varkinet-cli");
  // Options start with a dash everywhere, so that /path is a path on Windows too.
  app.allow_windows_style_options(false);
  app.set_version_flag("--version", "varkinet-cli " VARKINET_VERSION);
  app.require_subcommand(1);
  app.footer(cli::kRoundTrip);
  // Every line the program writes to stderr starts with its name, usage
  // errors too, so that a script's log says where each came from.
  app.failure_message([](const CLI::App*, const CLI::Error& e) {
    return std::string(cli::kPrefix) + e.what() + "\nRun varkinet-cli --help for more information.\n";
  });

  std::vector<cli::Subcommand> commands = {
      cli::AddListCommand(app),    cli::AddInspectCommand(app), cli::AddExtractCommand(app),
      cli::AddReplaceCommand(app), cli::AddDiffCommand(app),    cli::AddApplyCommand(app),
  };
  // The command names, in the order of the help, from the commands themselves.
  std::vector<std::string> commandNames;
  commandNames.reserve(commands.size() + 1);
  for (const cli::Subcommand& command : commands) commandNames.push_back(command.app->get_name());
  commandNames.push_back("help");
  commands.push_back(AddHelpCommand(app, commandNames));

  if (RefusedAsUnknown(argc, argv, commandNames)) return cli::kExitUsage;

  // Exactly one command is parsed: require_subcommand(1) sees to that.
  const cli::Subcommand* chosen = nullptr;
  try {
    app.parse(argc, argv);
    for (const cli::Subcommand& command : commands)
      if (command.app->parsed()) chosen = &command;
    if (chosen->check) chosen->check();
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
  return chosen->run(system);
}

// What no command guards, such as memory running out while the arguments
// are parsed, still ends in one line on stderr and a failure status, not
// an abort.
int FailedUnguarded(const std::exception& e) {
  cli::ErrorLine(std::cerr, e.what());
  return cli::kExitFailure;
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
      errno = error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA          ? EPIPE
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

int wmain(int argc, wchar_t** wideArgv) try {
  if (!StandardStreamsReady()) return cli::kExitFailure;
  std::vector<std::string> args;
  args.reserve(static_cast<size_t>(argc));
  for (int i = 0; i < argc; ++i) args.push_back(motion::WideToUtf8(wideArgv[i]));
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  Utf8Console console;
  return Run(argc, argv.data());
} catch (const std::exception& e) {
  return FailedUnguarded(e);
}
#else
int main(int argc, char** argv) try {
  if (!StandardStreamsReady()) return cli::kExitFailure;
  return Run(argc, argv);
} catch (const std::exception& e) {
  return FailedUnguarded(e);
}
#endif
