/*
 * Keeps a tree of paths whose files are nodes, each an inode number and a composition. AddBlob
 * puts a Blob of the page under a path, and OpenForReading gives out a reader that shares the node
 * found there. New content is built in a temporary file on a node of its own, which Commit hands
 * to Link with its path. Folder objects hold just a path and pass each call back to the file
 * system, which answers from the tree.
 */
#include "motion/file/browser/browser_file_system.h"

#include <utility>


namespace motion::browser {
namespace {

using Node = BrowserFileSystem::Node;

std::error_code NotFound() { return std::make_error_code(std::errc::no_such_file_or_directory); }

// Names are joined to a folder's path with a slash, so one that is empty, "." or "..", or that
// holds a slash such as "a/b", would name something other than a direct entry of the folder.
bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// With the device and both times constant, the inode and the length are what tell two files apart.
FileInfo InfoOf(const Node& node) {
  FileInfo info;
  info.isRegular = true;
  info.length = node.composition.length();
  info.device = 1;
  info.inode = node.inode;
  // Files never change here: a written one is a new node under its path.
  info.modified = 1;
  info.changed = 1;
  return info;
}

// Reads on one thread only: the page gives the library no helper threads.
// Its reads are of the ranges the worker gave (blob_reads.h).
class BrowserReadableFile final : public ReadableFile {
 public:
  // Shares the node rather than keeping the path: the reader goes on with the same content when
  // the path is forgotten or given another node.
  explicit BrowserReadableFile(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  std::error_code Stat(FileInfo* info) override {
    *info = InfoOf(*node_);
    return {};
  }
  std::error_code ReadAt(void* buffer, size_t count, int64_t offset, size_t* done) override {
    return node_->composition.Read(buffer, count, offset, done);
  }
  std::error_code ChangedSinceOpened(bool* changed) override {
    *changed = false;
    return {};
  }
  std::error_code Close() override { return {}; }
  const Composition& composition() const { return node_->composition; }

 private:
  std::shared_ptr<const Node> node_;
};

// Writes and copies change only the composition of `node_`. CreateTemporaryFor makes that node
// without entering it in the tree, so the path shows nothing of it before Commit.
class BrowserTemporaryFile final : public TemporaryFile {
 public:
  BrowserTemporaryFile(BrowserFileSystem& system, std::shared_ptr<Node> node)
      : system_(system), node_(std::move(node)) {}

  std::error_code WriteAt(const void* buffer, size_t count, int64_t offset, size_t* done) override {
    if (offset < 0) return std::make_error_code(std::errc::invalid_argument);
    // The bytes are copied out of `buffer`, as the composition refers to them long after this
    // call. The write is complete or refused, never partial, and a count of 0 changes nothing.
    auto bytes = std::make_shared<std::string>(static_cast<const char*>(buffer), count);
    node_->composition.Put(offset, {-1, std::move(bytes), 0, static_cast<int64_t>(count)});
    *done = count;
    return {};
  }
  std::error_code CopyFrom(ReadableFile& source, int64_t sourceOffset, int64_t offset, size_t count,
                           size_t* done) override {
    auto* browserSource = dynamic_cast<BrowserReadableFile*>(&source);
    // CopyBytes takes this error as a refusal of such copies and goes on by reading and writing
    // the bytes itself.
    if (!browserSource) return std::make_error_code(std::errc::operation_not_supported);
    if (sourceOffset < 0 || offset < 0) return std::make_error_code(std::errc::invalid_argument);
    *done = static_cast<size_t>(node_->composition.PutFrom(browserSource->composition(), sourceOffset, offset,
                                                           static_cast<int64_t>(count)));
    return {};
  }
  // A copy records only where the bytes come from, wherever they lie.
  bool CopiesAtAnyOffset() const override { return true; }
  // There is no device behind the composition, so neither this nor Sync has anything to flush: a
  // write is in place when WriteAt returns.
  std::error_code StartWriteback(int64_t, int64_t) override { return {}; }
  std::error_code Sync() override { return {}; }
  // Passes on the node itself, so committing costs the same for a large file as for a small one.
  std::error_code Commit(const std::string& path) override {
    system_.Link(path, node_);
    committed_ = true;
    return {};
  }
  bool IsCommitted() const override { return committed_; }
  // Nothing to remove: a node that was never linked goes when the last pointer to it does.
  std::error_code Discard(std::string*) override { return {}; }
  // Files here have no access rules.
  std::error_code CopyAccessFrom(ReadableFile&) override { return {}; }

 private:
  // A plain reference, so the file system must outlive its temporary files, as it must its
  // folders. A reader holds only its node and has no such need.
  BrowserFileSystem& system_;
  std::shared_ptr<Node> node_;
  bool committed_ = false;
};

// Each call looks `path_` up afresh. After a rename or an exchange of names, the object therefore
// speaks of whatever lies under the old path by then.
class BrowserFolder final : public Folder {
 public:
  BrowserFolder(BrowserFileSystem& system, std::string path) : system_(system), path_(std::move(path)) {}
  std::error_code Stat(FileInfo* info) override { return system_.StatFolder(path_, info); }
  std::error_code List(size_t limit, std::vector<FolderEntry>* entries) override {
    return system_.ListFolder(path_, limit, entries);
  }
  std::error_code RemoveFile(const std::string& name) override {
    if (!IsPlainName(name)) return std::make_error_code(std::errc::invalid_argument);
    return system_.RemoveFile(path_ + "/" + name);
  }
  std::error_code OpenForReading(const std::string& name, std::unique_ptr<ReadableFile>* file) override {
    if (!IsPlainName(name)) return std::make_error_code(std::errc::invalid_argument);
    return system_.OpenForReading(path_ + "/" + name, file);
  }

 private:
  BrowserFileSystem& system_;
  std::string path_;
};

}  // namespace

std::shared_ptr<Node> BrowserFileSystem::NewNode() {
  auto node = std::make_shared<Node>();
  node->inode = tree_.NewInode();
  return node;
}

// For "/a/b/c" this makes "/a" and "/a/b": the slash at 0 is passed over and the last name is left
// to the caller. A folder already there keeps its inode, though a number is drawn for it all the
// same.
void BrowserFileSystem::MakeFoldersAbove(const std::string& path) {
  for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
    if (slash > 0) tree_.folders.try_emplace(path.substr(0, slash), tree_.NewInode());
}

void BrowserFileSystem::AddBlob(const std::string& path, int32_t blob, int64_t length) {
  MakeFoldersAbove(path);
  auto node = NewNode();
  node->composition = Composition::OfBlob(blob, length);
  // Replaces a file already under the path; its open readers keep the old node.
  tree_.files[path] = std::move(node);
}

std::shared_ptr<const Node> BrowserFileSystem::Find(const std::string& path) const {
  const auto found = tree_.files.find(path);
  return found == tree_.files.end() ? nullptr : found->second;
}

// Takes out the entry at `prefix` itself as well as those inside it, files and folders alike. Open
// readers still hold their nodes.
void BrowserFileSystem::Forget(const std::string& prefix) {
  const auto under = [&](const auto& entry) {
    return entry.first == prefix || PathTree<Node>::Inside(entry.first, prefix);
  };
  std::erase_if(tree_.files, under);
  std::erase_if(tree_.folders, under);
}

std::error_code BrowserFileSystem::OpenForReading(const std::string& path, std::unique_ptr<ReadableFile>* file) {
  const auto found = tree_.files.find(path);
  // A folder under this path gives an error of its own, apart from a path that is not there.
  // `*file` is set only on success.
  if (found == tree_.files.end())
    return tree_.folders.count(path) ? std::make_error_code(std::errc::is_a_directory) : NotFound();
  *file = std::make_unique<BrowserReadableFile>(found->second);
  return {};
}

std::error_code BrowserFileSystem::Identify(const std::string& path, FileInfo* info) {
  if (const auto found = tree_.files.find(path); found != tree_.files.end()) {
    *info = InfoOf(*found->second);
    return {};
  }
  // What is no file is looked up as a folder, so the error for an unknown path is the one
  // StatFolder gives.
  return StatFolder(path, info);
}

// Neither the path nor the number is used: the path comes with Commit, and two temporary files for
// one path are separate nodes.
std::error_code BrowserFileSystem::CreateTemporaryFor(const std::string&, uint32_t,
                                                      std::unique_ptr<TemporaryFile>* file) {
  *file = std::make_unique<BrowserTemporaryFile>(*this, NewNode());
  return {};
}

std::error_code BrowserFileSystem::OpenFolder(const std::string& path, std::unique_ptr<Folder>* folder) {
  if (!tree_.folders.count(path))
    return tree_.files.count(path) ? std::make_error_code(std::errc::not_a_directory) : NotFound();
  *folder = std::make_unique<BrowserFolder>(*this, path);
  return {};
}

std::error_code BrowserFileSystem::CreateFolder(const std::string& path) {
  // Only a file in the way is an error. A folder that exists already is left as it is, and the
  // call succeeds.
  if (tree_.files.count(path)) return std::make_error_code(std::errc::file_exists);
  MakeFoldersAbove(path);
  tree_.folders.try_emplace(path, tree_.NewInode());
  return {};
}

std::error_code BrowserFileSystem::CreateHiddenFolderBeside(const std::string& path, std::unique_ptr<Folder>* folder,
                                                            std::string* folderPath) {
  *folderPath = tree_.AddHiddenFolderBeside(path);
  *folder = std::make_unique<BrowserFolder>(*this, *folderPath);
  return {};
}

std::error_code BrowserFileSystem::ExchangeNames(const std::string& a, const std::string& b) {
  return tree_.SwapFolders(b, a);
}

std::error_code BrowserFileSystem::RenameToFreeName(const std::string& from, const std::string& to) {
  return tree_.RenameToFreeName(from, to);
}

std::error_code BrowserFileSystem::RemoveEmptyFolder(const std::string& path) { return tree_.RemoveEmptyFolder(path); }

std::error_code BrowserFileSystem::StatFolder(const std::string& path, FileInfo* info) const {
  return tree_.StatFolder(path, info);
}

std::error_code BrowserFileSystem::ListFolder(const std::string& path, size_t limit,
                                              std::vector<FolderEntry>* entries) const {
  return tree_.ListFolder(path, limit, entries);
}

std::error_code BrowserFileSystem::RemoveFile(const std::string& path) { return tree_.RemoveFile(path); }

}  // namespace motion::browser
