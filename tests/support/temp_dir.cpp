/*
 * Reads, writes, lists and removes files named by UTF-8 byte strings, each turned into a
 * std::filesystem path by PathOf just before use. Names read from a folder go back to UTF-8 bytes,
 * so they can be joined to a path again. Reading and writing throw when the file cannot be opened,
 * while the destructor and FileExists go on without throwing.
 */
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

TempDir::~TempDir() {
  // A destructor that throws ends the program, so the overload that reports through an error code
  // is used.
  std::error_code ignored;
  std::filesystem::remove_all(PathOf(path_), ignored);
}

std::vector<std::string> TempDir::Entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(PathOf(path_))) {
    const std::u8string name = entry.path().filename().u8string();
    names.emplace_back(name.begin(), name.end());
  }
  // The iterator promises no order.
  std::sort(names.begin(), names.end());
  return names;
}

std::filesystem::path PathOf(const std::string& path) { return std::u8string(path.begin(), path.end()); }

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(PathOf(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(PathOf(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool FileExists(const std::string& path) {
  std::error_code ignored;
  // The link itself is looked at, not its target, so a dangling link exists. So does a path whose
  // status cannot be read, its type being none rather than not_found.
  return std::filesystem::symlink_status(PathOf(path), ignored).type() != std::filesystem::file_type::not_found;
}

std::map<std::string, std::string> FolderContents(const std::string& path) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : std::filesystem::directory_iterator(PathOf(path))) {
    const std::u8string name = entry.path().filename().u8string();
    contents[std::string(name.begin(), name.end())] =
        entry.is_directory() ? std::string("<folder>") : ReadFile(path + "/" + std::string(name.begin(), name.end()));
  }
  return contents;
}

}  // namespace testing_support
