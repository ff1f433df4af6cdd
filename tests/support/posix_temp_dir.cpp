// Scratch folders under $TMPDIR (or /tmp), made by mkdtemp.
#include <cstdlib>
#include <stdexcept>

#include "tests/support/hidden_temporaries.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

TempDir::TempDir() {
  // mkdtemp makes the folder and writes its unique name over the six X's in place, hence the
  // writable buffer; path_ takes the name only once that has worked.
  std::string pattern = (std::filesystem::temp_directory_path() / "varkinet-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

std::string TempDir::File(const std::string& name) const { return path_ + "/" + name; }

// Keeps the separator: "/tmp/a.db" gives "/tmp/", while a bare "a.db" gives "./".
std::string FolderPrefixOf(const std::string& path) {
  const size_t separator = path.find_last_of('/');
  if (separator == std::string::npos) return "./";
  return separator == 0 ? "//" : path.substr(0, separator + 1);
}

}  // namespace testing_support
