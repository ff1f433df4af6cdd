#include "tests/support/memory_file_system.h"

#include <algorithm>
#include <cstring>

#include "motion/file/temporary_name.h"

namespace testing_support {
namespace {

using Node = MemoryFileSystem::Node;

std::error_code NotFound() { return std::make_error_code(std::errc::no_such_file_or_directory); }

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
  size_t from = std::min(static_cast<size_t>(offset), node.bytes.size());
  *done = std::min(count, node.bytes.size() - from);
  std::memcpy(buffer, node.bytes.data() + from, *done);
  return {};
}

// Writes `count` bytes at `offset`, filling any gap with zeros as a sparse file reads.
void WriteNode(Node& node, const char* bytes, size_t count, int64_t offset) {
  size_t at = static_cast<size_t>(offset);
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
    BeforeRead();
    return ReadNode(*node_, buffer, count, offset, done);
  }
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
  uint64_t writesAtOpening_;
};

class MemoryTemporaryFile final : public motion::TemporaryFile {
 public:
  MemoryTemporaryFile(MemoryFileSystem& system, std::shared_ptr<Node> node)
      : system_(system), node_(std::move(node)) {}

  std::error_code WriteAt(const void* buffer, size_t count, int64_t offset, size_t* done) override {
    if (offset < 0) return std::make_error_code(std::errc::invalid_argument);
    WriteNode(*node_, static_cast<const char*>(buffer), count, offset);
    node_->modified = system_.Tick();
    *done = count;
    return {};
  }
  std::error_code CopyFrom(motion::ReadableFile& source, int64_t sourceOffset, int64_t offset, size_t count,
                           size_t* done) override {
    auto* memorySource = dynamic_cast<MemoryReadableFile*>(&source);
    if (!memorySource) return std::make_error_code(std::errc::operation_not_supported);
    memorySource->BeforeRead();
    const std::string& from = memorySource->node().bytes;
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
    system_.Link(path, node_);
    committed_ = true;
    return {};
  }
  bool IsCommitted() const override { return committed_; }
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

void MemoryFileSystem::WriteFile(const std::string& path, const std::string& bytes) {
  auto node = NewNode();
  node->bytes = bytes;
  files_[path] = std::move(node);
}

std::optional<std::string> MemoryFileSystem::ReadFile(const std::string& path) const {
  auto found = files_.find(path);
  if (found == files_.end()) return std::nullopt;
  return found->second->bytes;
}

void MemoryFileSystem::ChangeInPlace(const std::string& path, const std::function<void(std::string& bytes)>& change) {
  Node& node = *files_.at(path);
  change(node.bytes);
  ++node.writes;
}

std::shared_ptr<Node> MemoryFileSystem::NewNode() {
  auto node = std::make_shared<Node>();
  node->inode = nextInode_++;
  node->modified = Tick();
  return node;
}

std::error_code MemoryFileSystem::OpenForReading(const std::string& path, std::unique_ptr<motion::ReadableFile>* file) {
  auto found = files_.find(path);
  if (found == files_.end()) return NotFound();
  *file = std::make_unique<MemoryReadableFile>(*this, path, found->second);
  return {};
}

std::error_code MemoryFileSystem::Identify(const std::string& path, motion::FileInfo* info) {
  auto found = files_.find(path);
  if (found == files_.end()) return NotFound();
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
  if (!folders_.count(path)) return NotFound();
  *folder = std::make_unique<MemoryFolder>(*this, path);
  return {};
}

std::error_code MemoryFileSystem::CreateFolder(const std::string& path) {
  if (files_.count(path)) return std::make_error_code(std::errc::file_exists);
  folders_.try_emplace(path, nextInode_++);
  return {};
}

namespace {

// Whether `key` names something directly in the folder `folder`, and its name there.
bool DirectlyIn(const std::string& key, const std::string& folder, std::string* name) {
  if (key.size() <= folder.size() + 1 || key.compare(0, folder.size(), folder) != 0 || key[folder.size()] != '/')
    return false;
  *name = key.substr(folder.size() + 1);
  return name->find('/') == std::string::npos;
}

// Renames every key inside `from` to lie inside `to`.
template <typename Map>
void MoveInside(Map& map, const std::string& from, const std::string& to) {
  Map moved;
  for (auto it = map.begin(); it != map.end();) {
    if (it->first.starts_with(from + "/")) {
      moved.emplace(to + it->first.substr(from.size()), std::move(it->second));
      it = map.erase(it);
    } else {
      ++it;
    }
  }
  map.merge(moved);
}

}  // namespace

std::error_code MemoryFileSystem::CreateHiddenFolderBeside(const std::string& path,
                                                           std::unique_ptr<motion::Folder>* folder,
                                                           std::string* folderPath) {
  const size_t slash = path.find_last_of('/');
  const std::string name = (slash == std::string::npos ? "" : path.substr(0, slash + 1)) + motion::HiddenFolderName();
  folders_.emplace(name, nextInode_++);
  *folder = std::make_unique<MemoryFolder>(*this, name);
  *folderPath = name;
  return {};
}

std::error_code MemoryFileSystem::ReplaceFolder(const std::string& path, const std::string& replacement,
                                                std::string* oldPath) {
  if (!folders_.count(path) || !folders_.count(replacement)) return NotFound();
  const std::string between = replacement + "/\x01";  // no path ever holds it
  MoveInside(files_, path, between);
  MoveInside(folders_, path, between);
  MoveInside(files_, replacement, path);
  MoveInside(folders_, replacement, path);
  MoveInside(files_, between, replacement);
  MoveInside(folders_, between, replacement);
  std::swap(folders_[path], folders_[replacement]);
  *oldPath = replacement;
  return {};
}

std::error_code MemoryFileSystem::RemoveEmptyFolder(const std::string& path) {
  if (!folders_.count(path)) return NotFound();
  std::vector<motion::FolderEntry> entries;
  ListFolder(path, 0, &entries);
  if (!entries.empty()) return std::make_error_code(std::errc::directory_not_empty);
  folders_.erase(path);
  return {};
}

std::error_code MemoryFileSystem::StatFolder(const std::string& path, motion::FileInfo* info) const {
  const auto found = folders_.find(path);
  if (found == folders_.end()) return NotFound();
  *info = motion::FileInfo();
  info->isDirectory = true;
  info->device = 1;
  info->inode = found->second;
  return {};
}

std::error_code MemoryFileSystem::ListFolder(const std::string& path, size_t limit,
                                             std::vector<motion::FolderEntry>* entries) const {
  entries->clear();
  if (!folders_.count(path)) return NotFound();
  std::string name;
  for (const auto& [key, node] : files_) {
    if (DirectlyIn(key, path, &name)) entries->push_back({name, motion::FolderEntry::kFile});
    if (entries->size() > limit) return {};
  }
  for (const auto& [key, inode] : folders_) {
    if (DirectlyIn(key, path, &name)) entries->push_back({name, motion::FolderEntry::kFolder});
    if (entries->size() > limit) return {};
  }
  return {};
}

std::error_code MemoryFileSystem::RemoveFile(const std::string& path) {
  return files_.erase(path) ? std::error_code() : NotFound();
}

}  // namespace testing_support
