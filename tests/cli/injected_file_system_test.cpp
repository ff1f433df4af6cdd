// Every command runs over the file system it is given, for each file it
// touches: here the databases, the mod and the outputs live only in memory,
// and a failure made there is the one the user is told of.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "cli/commands.h"
#include "motion/error.h"
#include "motion/file/file_system_wrapper.h"
#include "tests/cli/mod_databases.h"
#include "tests/support/memory_file_system.h"

namespace {

using cli_tests::Database;
using cli_tests::Long;
using cli_tests::Motion;
using cli_tests::Short;

// Names that no file on disk has, so that a command that reached for the
// real file system would find nothing there.
const std::string kA = "memory-only-a.dat";
const std::string kB = "memory-only-b.dat";
const std::string kMod = "memory-only-mod";
const std::string kRecord = "memory-only-run.bin";
const std::string kOutput = "memory-only-out.dat";

std::vector<Motion> Before() { return {{"Walk", Short('w')}, {"Run", Long(2, 1, 'r')}, {"Jump", Short('j')}}; }
std::vector<Motion> After() {
  std::vector<Motion> motions = Before();
  motions[1].record = Long(3, 2, 'R');
  return motions;
}

// Opening `path` is refused, and looking it up finds a directory: what a
// directory given as a database looks like.
class DirectoryAt final : public motion::FileSystemWrapper {
 public:
  DirectoryAt(motion::FileSystem& target, std::string path) : FileSystemWrapper(target), path_(std::move(path)) {}
  std::error_code OpenForReading(const std::string& path, std::unique_ptr<motion::ReadableFile>* file) override {
    if (path == path_) return std::make_error_code(std::errc::permission_denied);
    return FileSystemWrapper::OpenForReading(path, file);
  }
  std::error_code Identify(const std::string& path, motion::FileInfo* info) override {
    if (path != path_) return FileSystemWrapper::Identify(path, info);
    *info = {};
    info->isDirectory = true;
    return {};
  }

 private:
  std::string path_;
};

struct InjectedFileSystem : ::testing::Test {
  testing_support::MemoryFileSystem memory;
  std::ostringstream out, err;

  void SetUp() override {
    for (const std::string& name : {kA, kB, kMod, kRecord, kOutput})
      ASSERT_FALSE(std::filesystem::exists(name)) << name << " is on disk: the test would not tell the two apart";
    memory.WriteFile(kA, Database(Before()));
    memory.WriteFile(kB, Database(After()));
    memory.WriteFile(kRecord, After()[1].record);
  }
  void TearDown() override {
    for (const std::string& name : {kA, kB, kMod, kRecord, kOutput})
      EXPECT_FALSE(std::filesystem::exists(name)) << name << " was written to disk";
  }
};

// A mod made by diff and used by apply, never leaving memory.
TEST_F(InjectedFileSystem, DiffWritesAndApplyReadsAModInIt) {
  ASSERT_EQ(cli::DiffCommand(kA, kB, kMod, out, err, cli::OutputFormat::kText, memory), cli::kExitOk) << err.str();
  EXPECT_EQ(out.str().rfind("changed\t1\t1\t", 0), 0u) << out.str();
  ASSERT_TRUE(memory.ReadFile(kMod + "/mod.json")) << "no mod in memory";

  cli::ApplySettings settings;
  settings.output = kOutput;
  EXPECT_EQ(cli::ApplyCommand(kA, {kMod}, settings, out, err, memory), cli::kExitOk) << err.str();
  EXPECT_TRUE(memory.ReadFile(kOutput) == Database(After()));
}

// The failure reaches the user's line: only the injected file system refuses
// these names as a directory's would. The line then asks that same file
// system what the path is, and only it says a directory. diff names the
// database on its own, dropping the error's code, so it does not ask.
TEST_F(InjectedFileSystem, EachCommandReportsTheFailureMadeInIt) {
  // apply reads its mod before the database.
  ASSERT_EQ(cli::DiffCommand(kA, kB, kMod, out, err, cli::OutputFormat::kText, memory), cli::kExitOk) << err.str();
  struct Case {
    const char* what;
    std::string refused;
    int status;
    bool saysDirectory;
    std::function<int(motion::FileSystem&)> run;
  };
  cli::ApplySettings settings;
  settings.output = kOutput;
  const std::vector<Case> cases = {
      {"list", kA, cli::kExitFailure, true,
       [&](motion::FileSystem& s) { return cli::ListCommand(kA, out, err, cli::OutputFormat::kText, s); }},
      {"inspect", kA, cli::kExitFailure, true,
       [&](motion::FileSystem& s) { return cli::InspectCommand(kA, out, err, cli::OutputFormat::kJson, s); }},
      {"extract", kA, cli::kExitFailure, true,
       [&](motion::FileSystem& s) { return cli::ExtractCommand(kA, {.position = 1, .name = {}}, kOutput, err, s); }},
      {"replace, the database", kA, cli::kExitFailure, true,
       [&](motion::FileSystem& s) {
         return cli::ReplaceCommand(kA, {{{.position = 1, .name = {}}, kRecord}}, kOutput, err, s);
       }},
      {"replace, the replacement", kRecord, cli::kExitFailure, true,
       [&](motion::FileSystem& s) {
         return cli::ReplaceCommand(kA, {{{.position = 1, .name = {}}, kRecord}}, kOutput, err, s);
       }},
      {"diff, A", kA, cli::kExitTrouble, false,
       [&](motion::FileSystem& s) {
         return cli::DiffCommand(kA, kB, std::nullopt, out, err, cli::OutputFormat::kText, s);
       }},
      {"diff, B", kB, cli::kExitTrouble, false,
       [&](motion::FileSystem& s) {
         return cli::DiffCommand(kA, kB, std::nullopt, out, err, cli::OutputFormat::kText, s);
       }},
      {"apply", kA, cli::kExitFailure, true,
       [&](motion::FileSystem& s) { return cli::ApplyCommand(kA, {kMod}, settings, out, err, s); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    out.str("");
    err.str("");
    DirectoryAt system(memory, c.refused);
    EXPECT_EQ(c.run(system), c.status);
    EXPECT_EQ(err.str(), "varkinet-cli: " + c.refused + ": " + motion::ErrorMessage(motion::kFileAccessDenied) +
                             (c.saysDirectory ? " It is a directory, not a file.\n" : "\n"));
    EXPECT_FALSE(memory.ReadFile(kOutput)) << "an output was written";
  }
}

}  // namespace
