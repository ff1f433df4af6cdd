// Splices where POSIX decides the outcome: kernel copies, the umask, a file
// size limit that fills the disk for one child process, and a FIFO output
// swapped for a plain file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "motion/error.h"
#include "motion/engine/extract.h"
#include "motion/file/file_system_wrapper.h"
#include "motion/engine/opening.h"
#include "motion/engine/splice.h"
#include "tests/support/database_builder.h"
#include "tests/support/error_code.h"
#include "tests/support/splice_rule.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::DatabaseBuilder;
using testing_support::ErrorCodeOf;
using testing_support::ExpectedSplice;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

void Open(motion::FileSet& files, const std::string& path) {
  motion::OpenDatabase(files, path, [](const std::string&) {});
}

// A file system on which the replacement cannot be copied in the kernel, as
// when it lies on another file system than the output; the database can.
class ReplacementOnAnotherFileSystem final : public motion::FileSystemWrapper {
 public:
  explicit ReplacementOnAnotherFileSystem(std::string replacement)
      : FileSystemWrapper(motion::SystemFileSystem()), replacement_(std::move(replacement)) {}

  std::error_code OpenForReading(const std::string& path, std::unique_ptr<motion::ReadableFile>* file) override {
    std::error_code e = FileSystemWrapper::OpenForReading(path, file);
    if (!e && path == replacement_) *file = std::make_unique<Elsewhere>(std::move(*file));
    return e;
  }
  std::error_code CreateTemporaryFor(const std::string& path, uint32_t permissions,
                                     std::unique_ptr<motion::TemporaryFile>* file) override {
    std::error_code e = FileSystemWrapper::CreateTemporaryFor(path, permissions, file);
    if (!e) *file = std::make_unique<Output>(std::move(*file), *this);
    return e;
  }

  // "R" for a refused copy of the replacement, "D" for a copy of the database.
  std::string copies;

 private:
  struct Elsewhere final : motion::ReadableFileWrapper {
    using ReadableFileWrapper::ReadableFileWrapper;
  };
  class Output final : public motion::TemporaryFileWrapper {
   public:
    Output(std::unique_ptr<motion::TemporaryFile> target, ReplacementOnAnotherFileSystem& owner)
        : TemporaryFileWrapper(std::move(target)), owner_(owner) {}
    std::error_code CopyFrom(motion::ReadableFile& source, int64_t sourceOffset, int64_t offset, size_t count,
                             size_t* done) override {
      if (dynamic_cast<Elsewhere*>(&source)) {
        owner_.copies += 'R';
        return std::make_error_code(std::errc::operation_not_supported);
      }
      owner_.copies += 'D';
      return TemporaryFileWrapper::CopyFrom(source, sourceOffset, offset, count, done);
    }

   private:
    ReplacementOnAnotherFileSystem& owner_;
  };

  std::string replacement_;
};

TEST(Splice, AReplacementThatCannotBeCopiedInTheKernelLeavesTheDatabaseCopiedThere) {
  TempDir dir;
  // Record 1 starts at 4096 (384 bytes of front part and motion section word,
  // then a 3712-byte record) and the replacement is as long as it, so every
  // copy lies alike within a block and may go through the kernel. The rest
  // runs past the next block boundary, from where the kernel copies it.
  DatabaseBuilder builder = DatabaseBuilder()
                                .Name("A")
                                .LongRecord(300, 0)
                                .Name("B")
                                .ShortRecord()
                                .Name("C")
                                .LongRecord(400, 0)
                                .Name("D")
                                .ShortRecord()
                                .Tail("tail");
  ASSERT_EQ(builder.Records()[1].offset, 4096);
  const std::string database = builder.Build();
  const std::string replacement(112, 'R');
  WriteFile(dir.File("db"), database);
  WriteFile(dir.File("motion"), replacement);
  ReplacementOnAnotherFileSystem system(dir.File("motion"));
  motion::FileSet files(system);
  Open(files, dir.File("db"));
  motion::Splice(files, 1, dir.File("motion"));
  // The front part, the refused replacement (then read and written), and
  // the rest of the database from the block boundary on, still in the kernel.
  EXPECT_EQ(system.copies, "DRD");
  auto record = builder.Records()[1];
  EXPECT_EQ(ReadFile(dir.File("db_new")), ExpectedSplice(database, record.offset, record.length, replacement));
}

// The output gets the database's permission bits through the umask, as cp
// gives a copy, from replace and extract alike, whether the temporary is
// anonymous until kept or a hidden named file.
TEST(Splice, OutputHasTheDatabasesPermissionsMaskedByTheUmask) {
  struct Case {
    mode_t database;
    mode_t umask;
    mode_t output;
  };
  const Case cases[] = {
      {0600, 022, 0600}, {0640, 022, 0640}, {0755, 022, 0755}, {0444, 022, 0444},
      {0600, 077, 0600}, {0640, 077, 0600}, {0755, 077, 0700},
  };
  TempDir dir;
  WriteFile(dir.File("motion"), "m");
  for (bool anonymous : {true, false}) {
    auto system = motion::NewSystemFileSystem({.anonymousTemporaries = anonymous});
    for (const Case& c : cases) {
      char trace[64];
      std::snprintf(trace, sizeof trace, "%s temporary, database %03o, umask %03o", anonymous ? "anonymous" : "named",
                    static_cast<unsigned>(c.database), static_cast<unsigned>(c.umask));
      SCOPED_TRACE(trace);
      ::unlink(dir.File("db").c_str());
      WriteFile(dir.File("db"), DatabaseBuilder().Name("A").ShortRecord().Build());
      ASSERT_EQ(chmod(dir.File("db").c_str(), c.database), 0);
      const mode_t previous = umask(c.umask);
      motion::FileSet files(*system);
      Open(files, dir.File("db"));
      motion::Splice(files, 0, dir.File("motion"));
      // Opened only to read, as extract opens it: a read-only db_new (444)
      // would refuse an opening that makes a temporary for it.
      motion::OpenDatabase(files, dir.File("db"), nullptr, motion::OutputMode::kNone);
      motion::ExtractMotion(files, 0, dir.File("extracted"));
      umask(previous);
      for (const char* output : {"db_new", "extracted"}) {
        struct stat st {};
        ASSERT_EQ(stat(dir.File(output).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.output)
            << output << " has mode " << std::oct << (st.st_mode & 07777) << ", not " << c.output;
        ::unlink(dir.File(output).c_str());
      }
    }
  }
}

// A disk that fills up: the file size limit makes writes fail with EFBIG, in
// a child process so that the limit stays there.
TEST(Splice, AFullDiskReportsDiskFullAndLeavesNoOutput) {
  TempDir dir;
  DatabaseBuilder builder;
  for (int i = 0; i < 40; ++i) builder.Name("M" + std::to_string(i)).ShortRecord();
  WriteFile(dir.File("db"), builder.Build());
  WriteFile(dir.File("db_new"), "earlier result");
  WriteFile(dir.File("motion"), std::string(3000, 'm'));
  for (rlim_t limit : {rlim_t{100}, rlim_t{2000}, rlim_t{5000}}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      signal(SIGXFSZ, SIG_IGN);
      rlimit fileSize{limit, limit};
      setrlimit(RLIMIT_FSIZE, &fileSize);
      motion::FileSet files(motion::SystemFileSystem());
      int code = ErrorCodeOf([&] {
        Open(files, dir.File("db"));
        motion::Splice(files, 0, dir.File("motion"));
      });
      _exit(code == motion::kDiskFull ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadFile(dir.File("db_new")), "earlier result");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"db", "db_new", "motion"}));
  }
}

// Runs `swap` when an output is committed, before the file layer opens its
// target to write: after its first look at the target, as late as another
// program could change it.
class SwapBeforeCommit final : public motion::FileSystemWrapper {
 public:
  explicit SwapBeforeCommit(std::function<void()> swap)
      : FileSystemWrapper(motion::SystemFileSystem()), swap_(std::move(swap)) {}

  std::error_code CreateTemporaryFor(const std::string& path, uint32_t permissions,
                                     std::unique_ptr<motion::TemporaryFile>* file) override {
    std::error_code e = FileSystemWrapper::CreateTemporaryFor(path, permissions, file);
    if (!e) *file = std::make_unique<Output>(std::move(*file), swap_);
    return e;
  }

 private:
  class Output final : public motion::TemporaryFileWrapper {
   public:
    Output(std::unique_ptr<motion::TemporaryFile> target, const std::function<void()>& swap)
        : TemporaryFileWrapper(std::move(target)), swap_(swap) {}
    std::error_code Commit(const std::string& path) override {
      swap_();
      return TemporaryFileWrapper::Commit(path);
    }

   private:
    const std::function<void()>& swap_;
  };

  std::function<void()> swap_;
};

// A FIFO output that another program replaces by a plain file before the
// output is poured into it is refused, and the file keeps every byte,
// where it would have had the output written over its start.
TEST(Splice, AFifoOutputSwappedForAPlainFileIsRefusedAndLeftAsItWas) {
  DatabaseBuilder builder;
  for (int i = 0; i < 4; ++i) builder.Name("M" + std::to_string(i)).ShortRecord();
  const std::string database = builder.Build();
  const std::string plain(5000, 'p');
  for (const bool extract : {false, true}) {
    SCOPED_TRACE(extract ? "extract" : "replace");
    TempDir dir;
    WriteFile(dir.File("db"), database);
    WriteFile(dir.File("motion"), std::string(40, 'm'));
    const std::string output = dir.File("out");
    ASSERT_EQ(::mkfifo(output.c_str(), 0600), 0);
    SwapBeforeCommit system([&] {
      ASSERT_EQ(std::remove(output.c_str()), 0);
      WriteFile(output, plain);
    });
    motion::FileSet files(system);
    std::string named;
    const int code = ErrorCodeOf([&] {
      try {
        if (extract) {
          Open(files, dir.File("db"));
          motion::ExtractMotion(files, 1, output);
        } else {
          motion::OpenDatabase(files, dir.File("db"), nullptr, motion::OutputMode::kCreate, output);
          motion::Splice(files, 1, dir.File("motion"));
        }
      } catch (const motion::IoError& e) {
        named = e.path();
        throw;
      }
    });
    EXPECT_EQ(code, motion::kOutputChanged);
    EXPECT_EQ(named, output);
    EXPECT_EQ(ReadFile(output), plain);
    EXPECT_EQ(ReadFile(dir.File("db")), database);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"db", "motion", "out"}));
  }
}

}  // namespace
