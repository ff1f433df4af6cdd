// Files and folders held in memory under plain path keys, as the browser's
// file layer and a test's file system keep them: the file "name" in the
// folder "dir" is the key "dir/name", and a folder is a key of its own.
// There are no links. `Node` is whatever a file holds.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "motion/file/file_system.h"
#include "motion/file/temporary_name.h"

namespace motion {

template <typename Node>
class PathTree {
 public:
  std::map<std::string, std::shared_ptr<Node>> files;
  std::map<std::string, uint64_t> folders;  // each with its inode

  uint64_t NewInode() { return nextInode_++; }

  // Whether `key` lies inside the folder `folder`, at any depth.
  static bool Inside(const std::string& key, const std::string& folder) {
    return key.size() > folder.size() && key.compare(0, folder.size(), folder) == 0 && key[folder.size()] == '/';
  }
  // Whether `key` names something directly in the folder `folder`, and its name there.
  static bool DirectlyIn(const std::string& key, const std::string& folder, std::string* name) {
    if (!Inside(key, folder)) return false;
    *name = key.substr(folder.size() + 1);
    return name->find('/') == std::string::npos;
  }

  [[nodiscard]] std::error_code StatFolder(const std::string& path, FileInfo* info) const {
    const auto found = folders.find(path);
    if (found == folders.end()) return NotFound();
    *info = FileInfo();
    info->isDirectory = true;
    info->device = 1;
    info->inode = found->second;
    return {};
  }
  // As Folder::List: no more than `limit` + 1 entries.
  [[nodiscard]] std::error_code ListFolder(const std::string& path, size_t limit,
                                           std::vector<FolderEntry>* entries) const {
    entries->clear();
    if (!folders.count(path)) return NotFound();
    std::string name;
    for (const auto& [key, node] : files) {
      if (DirectlyIn(key, path, &name)) entries->push_back({name, FolderEntry::kFile});
      if (entries->size() > limit) return {};
    }
    for (const auto& [key, inode] : folders) {
      if (DirectlyIn(key, path, &name)) entries->push_back({name, FolderEntry::kFolder});
      if (entries->size() > limit) return {};
    }
    return {};
  }
  [[nodiscard]] std::error_code RemoveFile(const std::string& path) {
    return files.erase(path) ? std::error_code() : NotFound();
  }
  // Gives the file or folder `from` the name `to`, where nothing stands yet.
  [[nodiscard]] std::error_code RenameToFreeName(const std::string& from, const std::string& to) {
    if (files.count(to) || folders.count(to)) return std::make_error_code(std::errc::file_exists);
    if (const auto folder = folders.find(from); folder != folders.end()) {
      const uint64_t inode = folder->second;
      folders.erase(folder);
      MoveAll(from, to);
      folders.emplace(to, inode);
      return {};
    }
    const auto found = files.find(from);
    if (found == files.end()) return NotFound();
    auto node = std::move(found->second);
    files.erase(found);
    files.emplace(to, std::move(node));
    return {};
  }
  [[nodiscard]] std::error_code RemoveEmptyFolder(const std::string& path) {
    if (!folders.count(path)) return NotFound();
    std::vector<FolderEntry> entries;
    if (const std::error_code e = ListFolder(path, 0, &entries)) return e;
    if (!entries.empty()) return std::make_error_code(std::errc::directory_not_empty);
    folders.erase(path);
    return {};
  }
  // A new empty folder under a fresh hidden name beside `path`; its path.
  std::string AddHiddenFolderBeside(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string name = (slash == std::string::npos ? "" : path.substr(0, slash + 1)) + HiddenNewFolderName(base);
    folders.emplace(name, NewInode());
    return name;
  }
  // Swaps the folders `path` and `replacement`, with all they hold, in one step.
  [[nodiscard]] std::error_code SwapFolders(const std::string& path, const std::string& replacement) {
    if (!folders.count(path) || !folders.count(replacement)) return NotFound();
    const std::string between = replacement + "/\x01";  // no path ever holds it
    MoveAll(path, between);
    MoveAll(replacement, path);
    MoveAll(between, replacement);
    std::swap(folders[path], folders[replacement]);
    return {};
  }

 private:
  static std::error_code NotFound() { return std::make_error_code(std::errc::no_such_file_or_directory); }
  void MoveAll(const std::string& from, const std::string& to) {
    MoveInside(files, from, to);
    MoveInside(folders, from, to);
  }
  // Renames every key inside `from` to lie inside `to`.
  template <typename Map>
  static void MoveInside(Map& map, const std::string& from, const std::string& to) {
    Map moved;
    for (auto it = map.begin(); it != map.end();) {
      if (Inside(it->first, from)) {
        moved.emplace(to + it->first.substr(from.size()), std::move(it->second));
        it = map.erase(it);
      } else {
        ++it;
      }
    }
    map.merge(moved);
  }

  uint64_t nextInode_ = 1;
};

}  // namespace motion
