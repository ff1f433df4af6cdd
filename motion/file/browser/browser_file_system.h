// The file layer in a browser: files are the Files and Blobs the page
// hands in, each under a path of the page's choosing, and what the library
// writes is kept as compositions of them (composition.h) that the page
// turns into Blobs. Nothing is written anywhere else; nothing leaves the
// page. Folders exist as the paths of the files in them, plus those made.
//
// A temporary is nameless until its Commit puts it under its path. A read
// of a File or Blob reads the ranges the worker gave (blob_reads.h), or
// stops the call for the range it needs. Files handed in never change: a
// File whose file changes on disk fails to read in the worker, which says so.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "motion/file/browser/composition.h"
#include "motion/file/file_system.h"
#include "motion/file/path_tree.h"

namespace motion::browser {

class BrowserFileSystem final : public FileSystem {
 public:
  struct Node {
    Composition composition;
    uint64_t inode = 0;
  };

  // Puts Blob `blob`, `length` bytes long, under `path`, making the
  // folders above it.
  void AddBlob(const std::string& path, int32_t blob, int64_t length);
  // The file under `path`, or nullptr.
  [[nodiscard]] std::shared_ptr<const Node> Find(const std::string& path) const;
  // Forgets every file and folder under `prefix`, and `prefix` itself.
  void Forget(const std::string& prefix);

  std::error_code OpenForReading(const std::string& path, std::unique_ptr<ReadableFile>* file) override;
  std::error_code Identify(const std::string& path, FileInfo* info) override;
  std::error_code CreateTemporaryFor(const std::string& path, uint32_t permissions,
                                     std::unique_ptr<TemporaryFile>* file) override;
  // There are no standard streams: every output is a path.
  std::error_code IdentifyOutput(const std::string& path, FileInfo* info) override { return Identify(path, info); }
  std::error_code OpenFolder(const std::string& path, std::unique_ptr<Folder>* folder) override;
  std::error_code CreateFolder(const std::string& path) override;
  std::error_code CreateHiddenFolderBeside(const std::string& path, std::unique_ptr<Folder>* folder,
                                           std::string* folderPath) override;
  // Swaps the two folders' contents in one step.
  std::error_code ExchangeNames(const std::string& a, const std::string& b) override;
  std::error_code RemoveEmptyFolder(const std::string& path) override;
  std::error_code RenameToFreeName(const std::string& from, const std::string& to) override;

  // For the folders and temporaries it hands out.
  [[nodiscard]] std::error_code StatFolder(const std::string& path, FileInfo* info) const;
  [[nodiscard]] std::error_code ListFolder(const std::string& path, size_t limit,
                                           std::vector<FolderEntry>* entries) const;
  [[nodiscard]] std::error_code RemoveFile(const std::string& path);
  void Link(const std::string& path, std::shared_ptr<Node> node) { tree_.files[path] = std::move(node); }
  [[nodiscard]] std::shared_ptr<Node> NewNode();

 private:
  void MakeFoldersAbove(const std::string& path);

  PathTree<Node> tree_;
};

}  // namespace motion::browser
