/*
 * Files are nodes held by shared pointer. The tree maps a path to a node, and an open reader or a
 * temporary holds the node itself, so giving a path a new node leaves an earlier reader with the
 * bytes it opened. A temporary fills a node that no path leads to until Commit links it in. Folder
 * handles keep only a path and pass each call back to the file system. Handles refer to the file
 * system they came from, which must outlive them.
 */
#include "tests/support/memory_file_system.h"

#include <algorithm>
#include <cstring>


namespace testing_support {
namespace {

using Node = MemoryFileSystem::Node;

std::error_code NotFound() { return std::make_error_code(std::errc::no_such_file_or_directory); }

// Only one time is kept per node, so it serves as both the modified and the changed time. The
// device is the same for all files, which leaves the inode to tell two of them apart.
motion::FileInfo InfoOf(const Node& node) {
  motion::FileInfo info;
  info.isRegular = true;
  info.length = static_cast<int64_t>(node.bytes.size());
  info.device = 1;
  info.inode = node.inode;
  info.modified = node.modified;
  info.changed = node.modified;
  return info;
}

std::error_code ReadNode(const Node& node, void* buffer, size_t count, int64_t offset, size_t* done) {
  if (offset < 0) return std::make_error_code(std::errc::invalid_argument);
  // Clamping the start keeps the subtraction below from wrapping and makes a read past the end
  // succeed with 0 bytes. With 10 bytes held, asking for 5 at offset 8 gives 2, and asking at
  // offset 12 gives 0.
  size_t from = std::min(static_cast<size_t>(offset), node.bytes.size());
  *done = std::min(count, node.bytes.size() - from);
  std::memcpy(buffer, node.bytes.data() + from, *done);
  return {};
}

// Writes `count` bytes at `offset`, filling any gap with zeros as a sparse file reads.
void WriteNode(Node& node, const char* bytes, size_t count, int64_t offset) {
  size_t at = static_cast<size_t>(offset);
  // The node only ever grows here. With 4 bytes held, 3 bytes written at offset 6 make it 9 long,
  // with bytes 4 and 5 zero; a write that ends inside the node keeps its length.
  if (node.bytes.size() < at + count) node.bytes.resize(at + count);
  std::memcpy(node.bytes.data() + at, bytes, count);
  ++node.writes;
}

class MemoryReadableFile final : public motion::ReadableFile {
 public:
  MemoryReadableFile(MemoryFileSystem& system, std::string path, std::shared_ptr<Node> node)
      : system_(system), path_(std::move(path)), node_(std::move(node)), writesAtOpening_(node_->writes) {}
  std::error_code Stat(motion::FileInfo* info) override {
    *info = InfoOf(*node_);
    return {};
  }
  std::error_code ReadAt(void* buffer, size_t count, int64_t offset, size_t* done) override {
    // The hook must run before the node is looked at, so that a change it makes in place already
    // shows in this read.
    BeforeRead();
    return ReadNode(*node_, buffer, count, offset, done);
  }
  // Compares write counts, not times, because ChangeInPlace leaves the time as it was. Giving the
  // path a new node does not count as a change, since this reader still holds the old one.
  std::error_code ChangedSinceOpened(bool* changed) override {
    *changed = node_->writes != writesAtOpening_;
    return {};
  }
  std::error_code Close() override { return {}; }
  const Node& node() const { return *node_; }
  void BeforeRead() { system_.BeforeRead(path_); }

 private:
  MemoryFileSystem& system_;
  std::string path_;
  std::shared_ptr<Node> node_;
  // Must stay declared after node_: members are initialised in this order, and the constructor
  // reads the count through node_.
  uint64_t writesAtOpening_;
};

class MemoryTemporaryFile final : public motion::TemporaryFile {
 public:
  MemoryTemporaryFile(MemoryFileSystem& system, std::shared_ptr<Node> node) : system_(system), node_(std::move(node)) {}

  std::error_code WriteAt(const void* buffer, size_t count, int64_t offset, size_t* done) override {
    if (offset < 0) return std::make_error_code(std::errc::invalid_argument);
    WriteNode(*node_, static_cast<const char*>(buffer), count, offset);
    node_->modified = system_.Tick();
    *done = count;
    return {};
  }
  std::error_code CopyFrom(motion::ReadableFile& source, int64_t sourceOffset, int64_t offset, size_t count,
                           size_t* done) override {
    // The copy reads the source's node directly, so it works only between files of this kind; any
    // other source gets operation_not_supported.
    auto* memorySource = dynamic_cast<MemoryReadableFile*>(&source);
    if (!memorySource) return std::make_error_code(std::errc::operation_not_supported);
    memorySource->BeforeRead();
    const std::string& from = memorySource->node().bytes;
    // A node cannot be copied into itself: growing it in WriteNode may move its bytes, which would
    // leave the source pointer dangling, and memcpy does not allow overlap.
    if (&from == &node_->bytes) return std::make_error_code(std::errc::invalid_argument);
    size_t start = std::min(static_cast<size_t>(sourceOffset), from.size());
    *done = std::min(count, from.size() - start);
    WriteNode(*node_, from.data() + start, *done, offset);
    node_->modified = system_.Tick();
    return {};
  }
  std::error_code StartWriteback(int64_t, int64_t) override { return {}; }
  std::error_code Sync() override { return {}; }
  std::error_code Commit(const std::string& path) override {
    // Replaces whatever node the path had. The node is shared with the tree, not copied, so the
    // path shows exactly what was written here.
    system_.Link(path, node_);
    committed_ = true;
    return {};
  }
  bool IsCommitted() const override { return committed_; }
  // There is nothing to remove: an uncommitted node is in no map and goes away with the last
  // pointer to it.
  std::error_code Discard(std::string*) override { return {}; }
  // Files here have no access rules to copy.
  std::error_code CopyAccessFrom(motion::ReadableFile&) override { return {}; }

 private:
  MemoryFileSystem& system_;
  std::shared_ptr<Node> node_;
  bool committed_ = false;
};

class MemoryFolder final : public motion::Folder {
 public:
  MemoryFolder(MemoryFileSystem& system, std::string path) : system_(system), path_(std::move(path)) {}
  std::error_code OpenForReading(const std::string& name, std::unique_ptr<motion::ReadableFile>* file) override {
    // Only a bare name is accepted. Paths are plain keys, so a name with a slash would reach a key
    // belonging to another folder.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
      return std::make_error_code(std::errc::invalid_argument);
    return system_.OpenForReading(path_ + "/" + name, file);
  }
  std::error_code Stat(motion::FileInfo* info) override { return system_.StatFolder(path_, info); }
  std::error_code List(size_t limit, std::vector<motion::FolderEntry>* entries) override {
    return system_.ListFolder(path_, limit, entries);
  }
  std::error_code RemoveFile(const std::string& name) override {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
      return std::make_error_code(std::errc::invalid_argument);
    return system_.RemoveFile(path_ + "/" + name);
  }

 private:
  MemoryFileSystem& system_;
  std::string path_;
};

}  // namespace

// Makes a new node even when the path exists, so readers already open keep the old bytes;
// ChangeInPlace is the way to alter what they see.
void MemoryFileSystem::WriteFile(const std::string& path, const std::string& bytes) {
  auto node = NewNode();
  node->bytes = bytes;
  tree_.files[path] = std::move(node);
}

// An absent file gives nullopt, which keeps it apart from an empty one.
std::optional<std::string> MemoryFileSystem::ReadFile(const std::string& path) const {
  auto found = tree_.files.find(path);
  if (found == tree_.files.end()) return std::nullopt;
  return found->second->bytes;
}

void MemoryFileSystem::ChangeInPlace(const std::string& path, const std::function<void(std::string& bytes)>& change) {
  // The path must exist: at() throws std::out_of_range otherwise.
  Node& node = *tree_.files.at(path);
  change(node.bytes);
  ++node.writes;
}

// Draws the inode from the same source as CreateFolder and takes a fresh time, so a file rewritten
// with equal bytes still has a later time than before.
std::shared_ptr<Node> MemoryFileSystem::NewNode() {
  auto node = std::make_shared<Node>();
  node->inode = tree_.NewInode();
  node->modified = Tick();
  return node;
}

std::error_code MemoryFileSystem::OpenForReading(const std::string& path, std::unique_ptr<motion::ReadableFile>* file) {
  auto found = tree_.files.find(path);
  if (found == tree_.files.end()) return NotFound();
  *file = std::make_unique<MemoryReadableFile>(*this, path, found->second);
  return {};
}

std::error_code MemoryFileSystem::Identify(const std::string& path, motion::FileInfo* info) {
  auto found = tree_.files.find(path);
  if (found == tree_.files.end()) return NotFound();
  *info = InfoOf(*found->second);
  return {};
}

// Files here have no permissions: every one can be read and written.
std::error_code MemoryFileSystem::CreateTemporaryFor(const std::string&, uint32_t,
                                                     std::unique_ptr<motion::TemporaryFile>* file) {
  *file = std::make_unique<MemoryTemporaryFile>(*this, NewNode());
  return {};
}

std::error_code MemoryFileSystem::OpenFolder(const std::string& path, std::unique_ptr<motion::Folder>* folder) {
  if (!tree_.folders.count(path)) return NotFound();
  *folder = std::make_unique<MemoryFolder>(*this, path);
  return {};
}

std::error_code MemoryFileSystem::CreateFolder(const std::string& path) {
  if (tree_.files.count(path)) return std::make_error_code(std::errc::file_exists);
  // An existing folder is left as it is, inode included, and the call still succeeds.
  tree_.folders.try_emplace(path, tree_.NewInode());
  return {};
}


std::error_code MemoryFileSystem::CreateHiddenFolderBeside(const std::string& path,
                                                           std::unique_ptr<motion::Folder>* folder,
                                                           std::string* folderPath) {
  *folderPath = tree_.AddHiddenFolderBeside(path);
  *folder = std::make_unique<MemoryFolder>(*this, *folderPath);
  return {};
}

std::error_code MemoryFileSystem::ExchangeNames(const std::string& a, const std::string& b) {
  return tree_.SwapFolders(b, a);
}

std::error_code MemoryFileSystem::RenameToFreeName(const std::string& from, const std::string& to) {
  return tree_.RenameToFreeName(from, to);
}

std::error_code MemoryFileSystem::RemoveEmptyFolder(const std::string& path) { return tree_.RemoveEmptyFolder(path); }

std::error_code MemoryFileSystem::StatFolder(const std::string& path, motion::FileInfo* info) const {
  return tree_.StatFolder(path, info);
}

std::error_code MemoryFileSystem::ListFolder(const std::string& path, size_t limit,
                                             std::vector<motion::FolderEntry>* entries) const {
  return tree_.ListFolder(path, limit, entries);
}

std::error_code MemoryFileSystem::RemoveFile(const std::string& path) { return tree_.RemoveFile(path); }

}  // namespace testing_support
