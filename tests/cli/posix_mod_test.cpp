// A mod folder on POSIX: a FIFO in it is refused at once, never waited on.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/cli_fixture.h"

namespace {

using cli_tests::Result;
using cli_tests::RunCli;
using testing_support::DatabaseBuilder;
using testing_support::FileExists;
using testing_support::TempDir;
using testing_support::WriteFile;

// Nobody ever writes into these FIFOs: an open that waited for a writer, or
// a read that did, would hang the test rather than pass it.
TEST(PosixMod, AFifoInTheModFolderIsRefusedWithoutWaiting) {
  TempDir scratch, dir;
  const std::string base = dir.File("base.dat"), modded = dir.File("modded.dat"), mod = dir.File("mod");
  const std::string out = dir.File("out.dat");
  WriteFile(base, DatabaseBuilder().Name("Walk").ShortRecord(1).Name("Run").ShortRecord(2).Build());
  WriteFile(modded, DatabaseBuilder().Name("Walk").ShortRecord(1).Name("Run").LongRecord(2, 1).Build());
  ASSERT_EQ(RunCli(scratch, {"diff", base, modded, "--write-mod", mod}).status, 0);
  const std::string pristine = dir.File("pristine");
  std::filesystem::copy(mod, pristine);
  for (const std::string name : {"000001-Run.bin", "mod.json"}) {
    SCOPED_TRACE(name);
    std::filesystem::remove_all(mod);
    std::filesystem::copy(pristine, mod);
    std::filesystem::remove(mod + "/" + name);
    ASSERT_EQ(::mkfifo((mod + "/" + name).c_str(), 0600), 0);
    const Result result = RunCli(scratch, {"apply", base, mod, "--output", out});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "varkinet-cli: " + mod + "/" + name + ": Not a regular file.\n");
    EXPECT_FALSE(FileExists(out));
  }
}

}  // namespace
