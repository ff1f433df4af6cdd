// In a page, the file system is the one over the page's Files.
#include "motion/file/browser/browser_file_system.h"

namespace motion {

// The page's files are the only ones there are.
FileSystem& SystemFileSystem() {
  static browser::BrowserFileSystem system;
  return system;
}

std::unique_ptr<FileSystem> NewSystemFileSystem(const SystemFileSystemOptions&) {
  return std::make_unique<browser::BrowserFileSystem>();
}

}  // namespace motion
