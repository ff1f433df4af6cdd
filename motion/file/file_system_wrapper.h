// Wrappers that forward every call to another file system and to the files
// it hands out, so that a subclass overrides only what it changes.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "motion/file/file_system.h"

namespace motion {

// Owns the file it wraps, so destroying the wrapper releases the target too. Deriving from this
// class, rather than from ReadableFile directly, is what lets Unwrapped see through a subclass.
class ReadableFileWrapper : public ReadableFile {
 public:
  // The target must not be null, as every forwarding method dereferences it unchecked.
  explicit ReadableFileWrapper(std::unique_ptr<ReadableFile> target) : target_(std::move(target)) {}
  ReadableFile& target() { return *target_; }

  [[nodiscard]] std::error_code Stat(FileInfo* info) override { return target_->Stat(info); }
  [[nodiscard]] std::error_code ReadAt(void* buffer, size_t count, int64_t offset, size_t* done) override {
    return target_->ReadAt(buffer, count, offset, done);
  }
  [[nodiscard]] std::error_code ChangedSinceOpened(bool* changed) override {
    return target_->ChangedSinceOpened(changed);
  }
  [[nodiscard]] std::error_code Close() override { return target_->Close(); }

 private:
  std::unique_ptr<ReadableFile> target_;
};

// The innermost file behind any number of wrappers: what a platform's own
// file can copy from.
inline ReadableFile& Unwrapped(ReadableFile& file) {
  // With a wrapper around a wrapper around a platform file, the loop steps inward twice; the third
  // cast yields null and ends it. A file with no wrapper comes back as itself. The result is
  // borrowed and lives no longer than the wrapper that owns it.
  ReadableFile* current = &file;
  while (auto* wrapper = dynamic_cast<ReadableFileWrapper*>(current)) current = &wrapper->target();
  return *current;
}

class TemporaryFileWrapper : public TemporaryFile {
 public:
  explicit TemporaryFileWrapper(std::unique_ptr<TemporaryFile> target) : target_(std::move(target)) {}
  TemporaryFile& target() { return *target_; }

  [[nodiscard]] std::error_code WriteAt(const void* buffer, size_t count, int64_t offset, size_t* done) override {
    return target_->WriteAt(buffer, count, offset, done);
  }
  [[nodiscard]] std::error_code CopyFrom(ReadableFile& source, int64_t sourceOffset, int64_t offset, size_t count,
                                         size_t* done) override {
    // The target gets the innermost source, since a platform's copy needs its own kind of file.
    // The source's wrappers are therefore bypassed: a ReadAt overridden there sees nothing of this
    // copy, and a subclass that counts or fails copies must override CopyFrom here.
    return target_->CopyFrom(Unwrapped(source), sourceOffset, offset, count, done);
  }
  [[nodiscard]] std::error_code StartWriteback(int64_t offset, int64_t count) override {
    return target_->StartWriteback(offset, count);
  }
  [[nodiscard]] std::error_code Sync() override { return target_->Sync(); }
  [[nodiscard]] std::error_code Commit(const std::string& path) override { return target_->Commit(path); }
  [[nodiscard]] bool IsCommitted() const override { return target_->IsCommitted(); }
  // This and CopiesAtAnyOffset have defaults in TemporaryFile that answer false. Without these
  // forwards the wrapper would still compile, but would deny what its target can do.
  [[nodiscard]] bool WritesThrough() const override { return target_->WritesThrough(); }
  [[nodiscard]] bool CopiesAtAnyOffset() const override { return target_->CopiesAtAnyOffset(); }
  [[nodiscard]] std::error_code Discard(std::string* leftover) override { return target_->Discard(leftover); }
  [[nodiscard]] std::error_code CopyAccessFrom(ReadableFile& model) override {
    return target_->CopyAccessFrom(Unwrapped(model));
  }

 private:
  std::unique_ptr<TemporaryFile> target_;
};

// Declared ahead because each needs the other: FolderWrapper::CopyAccessFrom calls
// UnwrappedFolder, whose cast and target() call need the complete class.
class FolderWrapper;
Folder& UnwrappedFolder(Folder& folder);

// Forwards a folder's calls: a subclass overrides what it counts or fails.
class FolderWrapper : public Folder {
 public:
  explicit FolderWrapper(std::unique_ptr<Folder> target) : target_(std::move(target)) {}
  Folder& target() { return *target_; }

  [[nodiscard]] std::error_code OpenForReading(const std::string& name, std::unique_ptr<ReadableFile>* file) override {
    // The file is passed on exactly as the target made it, with no ReadableFileWrapper around it.
    // A subclass that wants to watch or fail reads must override this and wrap the file itself.
    return target_->OpenForReading(name, file);
  }
  [[nodiscard]] std::error_code Stat(FileInfo* info) override { return target_->Stat(info); }
  [[nodiscard]] std::error_code List(size_t limit, std::vector<FolderEntry>* entries) override {
    return target_->List(limit, entries);
  }
  [[nodiscard]] std::error_code RemoveFile(const std::string& name) override { return target_->RemoveFile(name); }
  // Folder's own SetPermissions and CopyAccessFrom do nothing and report success, so leaving out
  // either forward would lose the change without any error.
  [[nodiscard]] std::error_code SetPermissions(uint32_t permissions) override {
    return target_->SetPermissions(permissions);
  }
  [[nodiscard]] std::error_code CopyAccessFrom(Folder& model) override {
    return target_->CopyAccessFrom(UnwrappedFolder(model));
  }

 private:
  std::unique_ptr<Folder> target_;
};

// The innermost folder behind any number of wrappers: what a platform's
// own folder can copy access rules from.
inline Folder& UnwrappedFolder(Folder& folder) {
  // Peels layers as Unwrapped does for files, and the result is likewise borrowed from the
  // outermost wrapper.
  Folder* current = &folder;
  while (auto* wrapper = dynamic_cast<FolderWrapper*>(current)) current = &wrapper->target();
  return *current;
}

// Unlike the file and folder wrappers, this one only borrows its target, which must outlive it.
// Objects it hands out come straight from the target unless a subclass wraps them.
class FileSystemWrapper : public FileSystem {
 public:
  explicit FileSystemWrapper(FileSystem& target) : target_(&target) {}
  FileSystem& target() { return *target_; }

  [[nodiscard]] std::error_code OpenForReading(const std::string& path, std::unique_ptr<ReadableFile>* file) override {
    return target_->OpenForReading(path, file);
  }
  [[nodiscard]] std::error_code Identify(const std::string& path, FileInfo* info) override {
    return target_->Identify(path, info);
  }
  [[nodiscard]] std::error_code CreateTemporaryFor(const std::string& path, uint32_t permissions,
                                                   std::unique_ptr<TemporaryFile>* file) override {
    // Requests for a swept folder arrive here too, so the target receives them as ordinary
    // creations and does its sweep for each file.
    return target_->CreateTemporaryFor(path, permissions, file);
  }
  [[nodiscard]] std::error_code IdentifyOutput(const std::string& path, FileInfo* info) override {
    return target_->IdentifyOutput(path, info);
  }
  [[nodiscard]] std::error_code OpenFolder(const std::string& path, std::unique_ptr<Folder>* folder) override {
    return target_->OpenFolder(path, folder);
  }
  [[nodiscard]] std::error_code OpenFolderAsItself(const std::string& path, std::unique_ptr<Folder>* folder) override {
    // Forwarded because the inherited version falls back to OpenFolder, which follows a link where
    // this call has to refuse it.
    return target_->OpenFolderAsItself(path, folder);
  }
  [[nodiscard]] std::error_code CreateFolder(const std::string& path) override { return target_->CreateFolder(path); }
  [[nodiscard]] std::error_code CreateHiddenFolderBeside(const std::string& path, std::unique_ptr<Folder>* folder,
                                                         std::string* folderPath) override {
    return target_->CreateHiddenFolderBeside(path, folder, folderPath);
  }
  [[nodiscard]] std::error_code ReplaceFolder(const std::string& path, const std::string& replacement,
                                              std::string* oldPath) override {
    // The whole replacement runs inside the target, on the target's ExchangeNames and
    // RenameToFreeName. Overrides of those two in a subclass are not reached from here; to have
    // them take part, a subclass overrides this to call FileSystem::ReplaceFolder on itself.
    return target_->ReplaceFolder(path, replacement, oldPath);
  }
  [[nodiscard]] std::error_code RemoveEmptyFolder(const std::string& path) override {
    return target_->RemoveEmptyFolder(path);
  }
  [[nodiscard]] std::error_code RenameToFreeName(const std::string& from, const std::string& to) override {
    // The inherited version of this and of ExchangeNames only reports operation_not_supported,
    // which would hide a target that can do it.
    return target_->RenameToFreeName(from, to);
  }
  [[nodiscard]] std::error_code ExchangeNames(const std::string& a, const std::string& b) override {
    return target_->ExchangeNames(a, b);
  }
  // CreateTemporaryInSweptFolder is left to FileSystem's own, which calls
  // CreateTemporaryFor: a subclass that watches creations sees every one.

 private:
  FileSystem* target_;
};

}  // namespace motion
