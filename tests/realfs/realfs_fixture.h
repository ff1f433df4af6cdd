// The suite's common ground: a fresh folder outside every mount for the
// test's own files, the mounts made under it, varkinet-cli run for real, and
// the few questions the tests ask of a folder.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/realfs/mounts.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace realfs {

// Mounts or ends the calling SetUp or test: skipped, with the reason printed,
// when the machine cannot mount; failed when the mount itself goes wrong.
#define REALFS_MOUNT_OR_SKIP(outcome_expression) \
  do { \
    const ::realfs::MountOutcome realfs_outcome = (outcome_expression); \
    if (realfs_outcome.kind == ::realfs::MountOutcome::kUnavailable) GTEST_SKIP() << realfs_outcome.reason; \
    ASSERT_EQ(realfs_outcome.kind, ::realfs::MountOutcome::kMounted) << realfs_outcome.reason; \
  } while (0)

class RealFsTest : public testing::Test {
 protected:
  // A new empty folder under the test's own folder.
  std::string Folder(const std::string& name);

  testing_support::ProgramResult RunCli(std::vector<std::string> args);

  // Declared in this order so that the mounts go before their folder does.
  testing_support::TempDir root_;
  Mounts mounts_{root_.path()};
};

// Names in `folder`, sorted, hidden ones included.
std::vector<std::string> Entries(const std::string& folder);

// Free bytes on the file system holding `path`, as an unprivileged writer sees them.
long long FreeBytes(const std::string& path);

// Grows `path` until the file system is full, then gives back `bytesFree`
// (a multiple of the block size) so that exactly that much is free.
void FillLeaving(const std::string& path, long long bytesFree);

}  // namespace realfs
