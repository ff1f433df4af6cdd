/*
 * Gives the tests their folders, their runs of the program and their control over free space.
 * Folder and RunCli work under root_, while the other functions take any path.
 */
#include "tests/realfs/realfs_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <stdexcept>

namespace realfs {

std::string RealFsTest::Folder(const std::string& name) {
  std::string path = root_.File(name);
  // An existing folder is no error and keeps its contents; a missing parent throws.
  std::filesystem::create_directory(path);
  return path;
}

testing_support::ProgramResult RealFsTest::RunCli(std::vector<std::string> args) {
  args.insert(args.begin(), VARKINET_CLI);
  return testing_support::RunProgram(std::move(args), root_.path());
}

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  // Directory order is unspecified; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

long long FreeBytes(const std::string& path) {
  struct statvfs info {};
  if (::statvfs(path.c_str(), &info) != 0) throw std::runtime_error("statvfs " + path + " failed");
  // f_bavail counts units of f_frsize: 16 units of 4096 bytes make 65536.
  return static_cast<long long>(info.f_bavail) * static_cast<long long>(info.f_frsize);
}

void FillLeaving(const std::string& path, long long bytesFree) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  const std::string chunk(64 * 1024, 'F');
  off_t size = 0;
  for (;;) {
    // Real bytes are written because a hole would take up no blocks. A short write still counts
    // towards size.
    ssize_t n = ::write(fd, chunk.data(), chunk.size());
    if (n > 0) {
      size += n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // full: ENOSPC, or a write of nothing
  }
  // With 1048576 bytes written and 65536 to free, the file is cut to 983040. A request larger than
  // the file empties it.
  const bool shrunk = ::ftruncate(fd, std::max<off_t>(0, size - bytesFree)) == 0;
  ::close(fd);
  if (!shrunk) throw std::runtime_error("cannot shrink " + path);
}

}  // namespace realfs
