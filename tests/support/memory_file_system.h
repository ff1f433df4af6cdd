// A file system held in memory, behind the same interfaces as the real one,
// so that a fuzzer can run the opening and splice many thousand times a
// second without touching a disk. Paths are plain keys, and a temporary is
// anonymous until committed. A folder is a name made by CreateFolder; the
// file "name" in the folder "dir" is the key "dir/name". There are no links.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "motion/file/file_system.h"
#include "motion/file/path_tree.h"

namespace testing_support {

class MemoryFileSystem final : public motion::FileSystem {
 public:
  struct Node {
    std::string bytes;
    uint64_t inode = 0;
    int64_t modified = 0;
    uint64_t writes = 0;  // every change so far, which a file opened for reading watches
  };

  void WriteFile(const std::string& path, const std::string& bytes);
  std::optional<std::string> ReadFile(const std::string& path) const;
  // How many names the file system holds: nothing a splice leaves behind
  // can hide from this.
  size_t FileCount() const { return tree_.files.size(); }
  void Clear() {
    tree_.files.clear();
    tree_.folders.clear();
  }
  // Changes the bytes of `path` as a write within one clock tick would: its
  // time stays, so only a watch on the open file can tell.
  void ChangeInPlace(const std::string& path, const std::function<void(std::string& bytes)>& change);
  // Called before each read of a file opened for reading, with its path, so
  // that a test can change a file while the library reads it.
  void OnRead(std::function<void(const std::string& path)> hook) { onRead_ = std::move(hook); }
  void BeforeRead(const std::string& path) {
    if (onRead_) onRead_(path);
  }

  std::error_code OpenForReading(const std::string& path, std::unique_ptr<motion::ReadableFile>* file) override;
  std::error_code Identify(const std::string& path, motion::FileInfo* info) override;
  std::error_code CreateTemporaryFor(const std::string& path, uint32_t permissions,
                                     std::unique_ptr<motion::TemporaryFile>* file) override;
  // No standard streams here: every output is a name.
  std::error_code IdentifyOutput(const std::string& path, motion::FileInfo* info) override {
    return Identify(path, info);
  }
  std::error_code OpenFolder(const std::string& path, std::unique_ptr<motion::Folder>* folder) override;
  std::error_code CreateFolder(const std::string& path) override;
  std::error_code CreateHiddenFolderBeside(const std::string& path, std::unique_ptr<motion::Folder>* folder,
                                           std::string* folderPath) override;
  // Swaps the two folders' names in one step, as Linux can.
  std::error_code ExchangeNames(const std::string& a, const std::string& b) override;
  std::error_code RemoveEmptyFolder(const std::string& path) override;
  std::error_code RenameToFreeName(const std::string& from, const std::string& to) override;

  // For the folders it hands out, which are their paths.
  std::error_code StatFolder(const std::string& path, motion::FileInfo* info) const;
  std::error_code ListFolder(const std::string& path, size_t limit, std::vector<motion::FolderEntry>* entries) const;
  std::error_code RemoveFile(const std::string& path);

  // For the temporaries it hands out.
  void Link(const std::string& path, std::shared_ptr<Node> node) { tree_.files[path] = std::move(node); }
  std::shared_ptr<Node> NewNode();
  // A new, later time, so that every write is seen as a change.
  int64_t Tick() { return ++clock_; }

 private:
  motion::PathTree<Node> tree_;
  int64_t clock_ = 0;
  std::function<void(const std::string& path)> onRead_;
};

}  // namespace testing_support
