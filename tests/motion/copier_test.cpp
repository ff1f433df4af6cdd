// How the copier moves bytes: which go through the kernel, where
// those copies start, and when write-back is asked for, seen from a file
// system in memory that records every call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "motion/file/copier.h"
#include "motion/file/file_system_wrapper.h"
#include "motion/file/input_file.h"
#include "tests/support/memory_file_system.h"

namespace {

constexpr int64_t kBlock = 4096;
constexpr int64_t kMiB = int64_t{1} << 20;

struct Range {
  int64_t sourceOffset;
  int64_t offset;
  int64_t count;
};

// Records the kernel copies and write-back hints of the temporaries it hands
// out. A kernel copy moves at most `kernelLimit` bytes, as a kernel may stop
// short anywhere.
class RecordingFileSystem final : public motion::FileSystemWrapper {
 public:
  explicit RecordingFileSystem(motion::FileSystem& target) : FileSystemWrapper(target) {}

  std::error_code CreateTemporaryFor(const std::string& path, uint32_t permissions,
                                     std::unique_ptr<motion::TemporaryFile>* file) override {
    std::error_code e = FileSystemWrapper::CreateTemporaryFor(path, permissions, file);
    if (!e) *file = std::make_unique<Output>(std::move(*file), *this);
    return e;
  }

  size_t kernelLimit = SIZE_MAX;
  bool copiesAtAnyOffset = false;  // as a file layer whose copies are references
  std::vector<Range> kernelCopies;
  std::vector<Range> hints;  // sourceOffset unused

 private:
  class Output final : public motion::TemporaryFileWrapper {
   public:
    Output(std::unique_ptr<motion::TemporaryFile> target, RecordingFileSystem& owner)
        : TemporaryFileWrapper(std::move(target)), owner_(owner) {}
    std::error_code CopyFrom(motion::ReadableFile& source, int64_t sourceOffset, int64_t offset, size_t count,
                             size_t* done) override {
      std::error_code e =
          TemporaryFileWrapper::CopyFrom(source, sourceOffset, offset, std::min(count, owner_.kernelLimit), done);
      owner_.kernelCopies.push_back({sourceOffset, offset, e ? 0 : static_cast<int64_t>(*done)});
      return e;
    }
    bool CopiesAtAnyOffset() const override { return owner_.copiesAtAnyOffset; }
    std::error_code StartWriteback(int64_t offset, int64_t count) override {
      owner_.hints.push_back({0, offset, count});
      return TemporaryFileWrapper::StartWriteback(offset, count);
    }

   private:
    RecordingFileSystem& owner_;
  };
};

std::string Pattern(size_t length) {
  std::string bytes(length, '\0');
  uint32_t state = 12345;
  for (char& c : bytes) {
    state = state * 1103515245 + 12345;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

struct Case {
  const char* name;
  int64_t sourceOffset;
  int64_t offset;
  int64_t count;
  int64_t sourceLength;
  size_t kernelLimit;
  bool congruent;
};

TEST(Copier, KernelCopiesStartOnABlockBoundaryInBothFiles) {
  const Case cases[] = {
      // After a replacement of the record's own length: the rest of the
      // database lands at the offset it had, both 904 bytes into a block.
      {"same offset, mid-block, to the end of the file", 5000, 5000, 33 * kMiB + 777, 5000 + 33 * kMiB + 777, SIZE_MAX,
       true},
      // A replacement one block longer: shifted by exactly 4096.
      {"a block apart, ending inside the file", 904, 904 + kBlock, 20 * kMiB, 30 * kMiB, SIZE_MAX, true},
      {"a block apart the other way", 3 * kBlock + 1, 1, 2 * kMiB + 5, 3 * kMiB, SIZE_MAX, true},
      {"both aligned", 8 * kBlock, 0, 17 * kMiB, 17 * kMiB + 8 * kBlock, SIZE_MAX, true},
      {"inside one block", 4100, 4, 100, 8192, SIZE_MAX, true},
      // A kernel that stops short of a boundary leaves the next copy to
      // start inside a block: it is brought back to one by hand.
      {"a kernel that stops mid-block", 100, 100, 10 * kMiB, 10 * kMiB + 100, 3 * kMiB + 100, true},
      {"one byte apart", 5001, 5000, 3 * kMiB, 4 * kMiB, SIZE_MAX, false},
      {"apart by less than a block", 0, 2048, 2 * kMiB, 2 * kMiB, SIZE_MAX, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::MemoryFileSystem memory;
    const std::string source = Pattern(static_cast<size_t>(c.sourceLength));
    memory.WriteFile("source", source);
    RecordingFileSystem system(memory);
    system.kernelLimit = c.kernelLimit;
    motion::InputFile input;
    input.Open(system, "source");
    std::unique_ptr<motion::TemporaryFile> output;
    ASSERT_FALSE(system.CreateTemporaryFor("out", 0644, &output));
    motion::CopyBytes(*output, input, c.sourceOffset, c.offset, c.count);
    ASSERT_FALSE(output->Commit("out"));

    const std::string written = *memory.ReadFile("out");
    ASSERT_EQ(written.size(), static_cast<size_t>(c.offset + c.count));
    EXPECT_TRUE(written.compare(static_cast<size_t>(c.offset), std::string::npos, source,
                                static_cast<size_t>(c.sourceOffset), static_cast<size_t>(c.count)) == 0)
        << "the copied bytes differ";

    int64_t inKernel = 0;
    for (const Range& copy : system.kernelCopies) {
      EXPECT_EQ(copy.offset % kBlock, 0) << "a kernel copy starts at " << copy.offset;
      EXPECT_EQ(copy.sourceOffset % kBlock, 0) << "a kernel copy reads from " << copy.sourceOffset;
      inKernel += copy.count;
    }
    if (c.congruent) {
      // Only what lies before the first boundary, or before one a short
      // kernel copy stopped in front of, goes by hand.
      const int64_t head = (kBlock - c.offset % kBlock) % kBlock;
      const int64_t shortStops = c.kernelLimit == SIZE_MAX ? 0 : c.count / static_cast<int64_t>(c.kernelLimit);
      EXPECT_GE(inKernel, c.count - std::min(c.count, head) - shortStops * kBlock);
    } else {
      EXPECT_TRUE(system.kernelCopies.empty()) << "offsets apart by part of a block went through the kernel";
    }

    // The hints cover the copy once, in order, each but the last at least a
    // write-back step and less than two.
    int64_t hinted = c.offset;
    for (size_t i = 0; i < system.hints.size(); ++i) {
      const Range& hint = system.hints[i];
      EXPECT_EQ(hint.offset, hinted);
      if (i + 1 < system.hints.size()) {
        EXPECT_GE(hint.count, 16 * kMiB);
        EXPECT_LT(hint.count, 32 * kMiB);
      }
      hinted = hint.offset + hint.count;
    }
    EXPECT_EQ(hinted, c.offset + c.count) << "write-back was not asked for the whole copy";
  }
}

// Where a copy costs the same at any offset (the browser's, which only
// notes where the bytes come from), nothing goes by hand: bytes read and
// written would be held in memory, a whole database's worth after a
// replacement that changes a record's length.
TEST(Copier, CopiesEverythingWhereTheOutputCopiesAtAnyOffset) {
  const Range cases[] = {{5001, 5000, 3 * kMiB}, {0, 2048, 2 * kMiB}, {5000, 5000, 33 * kMiB + 777}, {4100, 4, 100}};
  for (const Range& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.sourceOffset << " to " << c.offset);
    testing_support::MemoryFileSystem memory;
    const std::string source = Pattern(static_cast<size_t>(c.sourceOffset + c.count));
    memory.WriteFile("source", source);
    RecordingFileSystem system(memory);
    system.copiesAtAnyOffset = true;
    motion::InputFile input;
    input.Open(system, "source");
    std::unique_ptr<motion::TemporaryFile> output;
    ASSERT_FALSE(system.CreateTemporaryFor("out", 0644, &output));
    motion::CopyBytes(*output, input, c.sourceOffset, c.offset, c.count);
    ASSERT_FALSE(output->Commit("out"));

    EXPECT_EQ(memory.ReadFile("out")->substr(static_cast<size_t>(c.offset)),
              source.substr(static_cast<size_t>(c.sourceOffset)));
    int64_t copied = 0;
    for (const Range& copy : system.kernelCopies) {
      EXPECT_EQ(copy.offset, c.offset + copied) << "the copies do not follow each other";
      copied += copy.count;
    }
    EXPECT_EQ(copied, c.count) << "part of the copy was read and written by hand";
  }
}

}  // namespace
