#include "motion/file/output_file.h"

#include "motion/error.h"
#include "motion/file/copier.h"

namespace motion {

void OutputFile::Create(FileSystem& system, const std::string& path, uint32_t permissions) {
  CreateTemporary(system, path, permissions, true);
}

void OutputFile::CreateTemporary(FileSystem& system, const std::string& path, uint32_t permissions, bool sweep) {
  // An earlier temporary of this object was never to be used: it goes as
  // best it can, and only the new one's failures are this call's.
  std::string ignored;
  (void)Discard(&ignored);
  path_ = path;
  empty_ = true;
  const std::error_code e = sweep ? system.CreateTemporaryFor(path, permissions, &file_)
                                  : system.CreateTemporaryInSweptFolder(path, permissions, &file_);
  if (e) {
    file_.reset();
    throw SystemError(e).NamingFile(path);
  }
}

void OutputFile::Create(FileSystem& system, const std::string& path, InputFile& model) {
  CreateFromModel(system, path, model, true);
}

void OutputFile::CreateInSweptFolder(FileSystem& system, const std::string& path, InputFile& model) {
  CreateFromModel(system, path, model, false);
}

void OutputFile::CreateFromModel(FileSystem& system, const std::string& path, InputFile& model, bool sweep) {
  CreateTemporary(system, path, model.info().permissions, sweep);
  if (std::error_code e = file_->CopyAccessFrom(model.file())) {
    std::string leftover;
    (void)Discard(&leftover);  // the access failure is told, with any leftover it left
    throw SystemError(e, leftover).NamingFile(path);
  }
}

void OutputFile::WriteExactAt(const void* buffer, size_t count, int64_t offset) {
  if (!file_) throw IoError(kFileNotOpen);
  empty_ = false;
  try {
    WriteAll(*file_, buffer, count, offset);
  } catch (...) {
    RethrowNamingFile(path_);
  }
}

void OutputFile::CopyFrom(InputFile& source, int64_t sourceOffset, int64_t offset, int64_t count) {
  if (!file_ || !source.IsOpen()) throw IoError(kFileNotOpen);
  empty_ = false;
  // A failed read names the source already; what is left is the output's.
  try {
    CopyBytes(*file_, source, sourceOffset, offset, count);
  } catch (...) {
    RethrowNamingFile(path_);
  }
}

void OutputFile::Commit(const std::function<void()>& lastCheck) {
  if (!file_) throw IoError(kFileNotOpen);
  if (std::error_code e = file_->Sync()) throw SystemError(e).NamingFile(path_);
  if (lastCheck) lastCheck();
  if (std::error_code e = file_->Commit(path_)) {
    if (file_->WritesThrough() && file_->IsCommitted()) throw SystemError(e, {}, true).NamingFile(path_);
    throw SystemError(e).NamingFile(path_);
  }
}

std::error_code OutputFile::Discard(std::string* leftover) noexcept {
  if (!file_) return {};
  std::error_code e = file_->Discard(leftover);
  file_.reset();
  empty_ = true;
  return e;
}

}  // namespace motion
