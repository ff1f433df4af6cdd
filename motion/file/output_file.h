// The output database while it is written: a temporary beside the path it
// is for, which takes that path only when Commit finds it complete (or, for
// a stream or a device, is written into it then).
//
// Threads: one thread at a time. The writer's helper thread writes and
// copies while the walk runs, but the walk itself never touches the output.
//
// Failure: Create, WriteExactAt, CopyFrom and Commit raise IoError (Commit
// also what its `lastCheck` raises). After a
// failed Create the object holds no temporary; after any other failure the
// temporary is still there until Discard (or the destructor) removes it.
// Discard is noexcept and reports through its result and `*leftover`.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

#include "motion/file/file_system.h"
#include "motion/file/input_file.h"

namespace motion {

class OutputFile {
 public:
  // Creates the empty temporary that will become `path`, with `permissions`
  // (those of the file it is made from) as far as the umask allows.
  void Create(FileSystem& system, const std::string& path, uint32_t permissions);
  // The same for an output made from `model`'s bytes: it takes `model`'s
  // permissions and then its access rules (see TemporaryFile::CopyAccessFrom),
  // so that it is never more open than `model`.
  void Create(FileSystem& system, const std::string& path, InputFile& model);
  // The same in a folder the caller has swept of stale temporaries once, or
  // made itself, for the many files of one folder (see
  // FileSystem::CreateTemporaryInSweptFolder).
  void CreateInSweptFolder(FileSystem& system, const std::string& path, InputFile& model);
  [[nodiscard]] bool IsOpen() const { return file_ != nullptr; }
  // The path the output is for.
  const std::string& path() const { return path_; }
  // Whether no byte can have reached the temporary since it was created.
  [[nodiscard]] bool IsEmpty() const { return empty_; }

  void WriteExactAt(const void* buffer, size_t count, int64_t offset);
  // Puts `count` bytes of `source` from `sourceOffset` at `offset`, as the
  // copier moves them (see copier.h). A source that ends early is a short read.
  void CopyFrom(InputFile& source, int64_t sourceOffset, int64_t offset, int64_t count);

  // Makes the complete file durable and gives it its name, replacing
  // whatever held that name, or pours it into the stream or device the path
  // leads to; a pour that fails midway says the output is incomplete.
  // `lastCheck` runs before, as late as anything can be refused.
  void Commit(const std::function<void()>& lastCheck = nullptr);
  // Whether Commit got as far as naming the file.
  [[nodiscard]] bool IsCommitted() const { return file_ && file_->IsCommitted(); }
  // Whether Commit writes into a stream or device rather than naming a file.
  [[nodiscard]] bool WritesThrough() const { return file_ && file_->WritesThrough(); }

  // Closes without raising and removes the temporary if it was never
  // committed. Returns the failure, if any; a temporary that could not be
  // removed is named in `*leftover`.
  [[nodiscard]] std::error_code Discard(std::string* leftover) noexcept;

 private:
  void CreateTemporary(FileSystem& system, const std::string& path, uint32_t permissions, bool sweep);
  void CreateFromModel(FileSystem& system, const std::string& path, InputFile& model, bool sweep);

  std::unique_ptr<TemporaryFile> file_;
  std::string path_;
  bool empty_ = true;
};

}  // namespace motion
