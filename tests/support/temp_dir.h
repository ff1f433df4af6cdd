// A fresh folder per test, removed with everything in it afterwards, and the
// few file helpers the tests share.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // `name` in the folder, joined by the platform's separator.
  std::string File(const std::string& name) const;
  // Names in the folder, sorted, hidden ones included.
  std::vector<std::string> Entries() const;

 private:
  std::string path_;
};

// A UTF-8 path as std::filesystem takes it, whatever the platform's code page.
std::filesystem::path PathOf(const std::string& path);

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// Every entry of the folder at `path`, by name, with its bytes ("<folder>"
// for a subfolder): two calls compare whole folders.
std::map<std::string, std::string> FolderContents(const std::string& path);

}  // namespace testing_support
