// What the command-line tests share: running the real binary, and the
// database most of them start from.
#pragma once

#include <string>
#include <vector>

#include "tests/support/database_builder.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace cli_tests {

using testing_support::DatabaseBuilder;
using testing_support::TempDir;

using Result = testing_support::ProgramResult;

// Standard output is caught in `out`, or goes to `stdoutPath` when one is
// given; standard input is empty, or comes from `stdinPath`.
inline Result RunCli(const TempDir& dir, std::vector<std::string> args, const std::string& stdoutPath = "",
                     const std::string& stdinPath = "") {
  args.insert(args.begin(), VARKINET_CLI);
  return testing_support::RunProgram(std::move(args), dir.path(), stdoutPath, stdinPath);
}

inline DatabaseBuilder Fixture() {
  return DatabaseBuilder()
      .LeadingSizeWord(900)
      .IndexEntries(1)
      .Name("Walk")
      .ShortRecord()
      .Name(std::string("Ru\0n", 4))
      .LongRecord(2, 1)
      .Name("")
      .ShortRecord(14)
      .Name("a\\b\n\xE9")
      .ShortRecord()
      .Tail("TAIL");
}

// The bytes of one record, as a replacement that reads as one whole record.
inline std::string ShortRecordBytes(int selector = 5) {
  DatabaseBuilder builder = DatabaseBuilder().Name("x").ShortRecord(selector);
  const auto record = builder.Records()[0];
  return builder.Build().substr(static_cast<size_t>(record.offset), static_cast<size_t>(record.length));
}
inline std::string LongRecordBytes(uint32_t keyCount, uint32_t pairCount) {
  DatabaseBuilder builder = DatabaseBuilder().Name("x").LongRecord(keyCount, pairCount);
  const auto record = builder.Records()[0];
  return builder.Build().substr(static_cast<size_t>(record.offset), static_cast<size_t>(record.length));
}

// The message for a path whose folder does not exist, which each platform's
// tests define: Windows reports "path not found", the classic code 3.
extern const char* const kNoFolderMessage;

}  // namespace cli_tests
